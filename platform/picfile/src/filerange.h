#pragma once

#include <QString>

class QFile;

namespace picfile {

// Appends `length` bytes of `from`, starting at `at`, to the end of `to`: by the kernel where the
// file system allows, else through memory. False with a reason when reading or writing fails.
bool appendFileRange(QFile &from, qint64 at, qint64 length, QFile &to, QString *error);

// Opens the files of a join: the metadata's source and the written target to read, the output
// to write from its start. False with a reason when one cannot be opened.
bool openToJoin(QFile &source, QFile &target, QFile &output, QString *error);

} // namespace picfile
