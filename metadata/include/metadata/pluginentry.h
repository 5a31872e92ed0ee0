#pragma once

#include <metadata/metadata_export.h>

#include <QString>

// The entry function `symbol` of a plug-in library of ours, found beside the libraries by their
// run path; null, with the loader's reason in `error`, when it cannot be loaded.
METADATA_EXPORT void *pluginEntry(const char *library, const char *symbol, QString *error);
