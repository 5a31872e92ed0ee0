#pragma once

#include <QString>
#include <QtGlobal>

namespace settings {

// Whether a file of this name and size may be uploaded: a RAW suffix (everything after the first
// dot of the file name) and 1 byte up to just below 70 MiB.
bool isUploadableFile(const QString &path, qint64 bytes);

} // namespace settings
