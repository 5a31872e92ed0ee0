#pragma once

#include <QString>

class QFile;

namespace picfile {

// Appends `length` bytes of `from`, starting at `at`, to the end of `to`: by the kernel where the
// file system allows, else through memory. False with a reason when reading or writing fails.
bool appendFileRange(QFile &from, qint64 at, qint64 length, QFile &to, QString *error);

} // namespace picfile
