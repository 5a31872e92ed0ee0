#pragma once

#include <QString>

#include <cstdio>
#include <memory>

class QFile;
struct tiff; // libtiff's TIFF

namespace picfile {

// Appends `length` bytes of `from`, starting at `at`, to the end of `to`: by the kernel where the
// file system allows, else through memory. False with a reason when reading or writing fails.
bool appendFileRange(QFile &from, qint64 at, qint64 length, QFile &to, QString *error);

// A descriptor of `path` open to read and write from its start, the file made when missing; -1,
// with errno, when it cannot be opened. Only a file that holds bytes is emptied: ext4 starts writing
// a file emptied on opening back to disk as it is closed (its guard for files rewritten in place),
// which a fresh temporary does not need.
int openToWrite(const QString &path);
// A stream closed when it goes out of scope.
struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The same as a stream, and as libtiff's handle of a file to write; null when it cannot be opened.
std::FILE *openStreamToWrite(const QString &path);
tiff *openTiffToWrite(const QString &path);

// `what` failed, with the system's reason when a call into the file system set errno (cleared
// before the writing began), such as a full disk.
QString writeFailure(const QString &what);

// Opens the files of a join: the metadata's source and the written target to read, the output
// to write from its start. False with a reason when one cannot be opened.
bool openToJoin(QFile &source, QFile &target, QFile &output, QString *error);

// What the file at `path` is now (its device, inode, size and modification time) as text that
// changes when the file is rewritten or replaced; empty when it cannot be looked at.
QString fileStamp(const QString &path);

} // namespace picfile
