#pragma once

#include <metadata/metadata_export.h>

#include <QLoggingCategory>
#include <QString>

// The entry function `symbol` of a plug-in library of ours, found beside the libraries by their
// run path; null, with the loader's reason in `error`, when it cannot be loaded.
METADATA_EXPORT void *pluginEntry(const char *library, const char *symbol, QString *error);

// The interface a plug-in's entry function returns; null, with the reason logged, when the plug-in
// cannot be loaded. `name` says which plug-in in the log.
template <typename Api>
const Api *loadPluginApi(const char *library, const char *symbol, const char *name, const QLoggingCategory &category)
{
    QString error;
    auto *entry = reinterpret_cast<const Api *(*)()>(pluginEntry(library, symbol, &error));
    if (!entry)
        qCCritical(category).noquote() << "The" << name << "plug-in could not be loaded:" << error;
    return entry ? entry() : nullptr;
}
