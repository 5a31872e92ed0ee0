/*
 * Opens files for writing, copies byte ranges between files and fingerprints a file, working on
 * plain descriptors beneath Qt, stdio and libtiff. The other functions that open an output build
 * on openToWrite: they hand its descriptor to a wrapper that closes it later, or close it
 * themselves when the wrapping fails. Failures to open travel in errno, so it is kept intact
 * across clean-up calls.
 */
#include "filerange.h"

#include <QFile>

#include <tiffio.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace picfile {

int openToWrite(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat status;
    // An empty or new file skips ftruncate by the short circuit.
    if (::fstat(fd, &status) == 0 && (status.st_size == 0 || ::ftruncate(fd, 0) == 0))
        return fd;
    // close may set errno itself, so the reason of the first failure is put aside and restored.
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return -1;
}

std::FILE *openStreamToWrite(const QString &path)
{
    const int fd = openToWrite(path);
    if (fd < 0)
        return nullptr;
    // From here the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    std::FILE *stream = ::fdopen(fd, "wb");
    if (!stream) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
    }
    return stream;
}

tiff *openTiffToWrite(const QString &path)
{
    // libtiff's messages would go to standard error; the writers say what failed.
    TIFFSetWarningHandler(nullptr);
    // Both handlers are global to the process, so this silences libtiff for its other users as
    // well.
    TIFFSetErrorHandler(nullptr);
    const int fd = openToWrite(path);
    if (fd < 0)
        return nullptr;
    TIFF *file = TIFFFdOpen(fd, QFile::encodeName(path).constData(), "w");
    if (!file)
        ::close(fd);
    return file;
}

QString writeFailure(const QString &what)
{
    // Read before any string is built, since an allocation could change errno.
    const int error = errno;
    return error == 0 ? what : QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

bool openToJoin(QFile &source, QFile &target, QFile &output, QString *error)
{
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadOnly)) {
        const int fd = openToWrite(output.fileName());
        if (fd >= 0 && output.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
            return true;
        if (fd >= 0)
            ::close(fd);
    }
    *error = QStringLiteral("Cannot open the files to join");
    return false;
}

bool appendFileRange(QFile &from, qint64 at, qint64 length, QFile &to, QString *error)
{
    // The kernel copies past QFile's buffer, so bytes still waiting there must reach the file
    // first, or the range would land in their place.
    if (!to.flush()) {
        *error = to.errorString();
        return false;
    }
    loff_t source = at;
    loff_t target = to.size();
    qint64 remaining = length;
    while (remaining > 0) {
        // Advances both offsets but not the descriptors' own positions, and may copy less than
        // asked, hence the loop.
        const ssize_t copied = ::copy_file_range(from.handle(), &source, to.handle(), &target, size_t(remaining), 0);
        if (copied > 0) {
            remaining -= copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break; // a file system without it (or a source cut short): copied below through memory
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Goes on where the kernel stopped: with 5 MB asked for and 3 MB copied, both files are set 3
    // MB further and the loop below moves the other 2 MB.
    if (remaining > 0 && (!from.seek(source) || !to.seek(target))) {
        *error = QStringLiteral("Cannot reach the data to copy");
        return false;
    }
    while (remaining > 0) {
        const QByteArray block = from.read(qMin<qint64>(remaining, 1 << 20));
        if (block.isEmpty() || to.write(block) != block.size()) {
            *error = block.isEmpty() ? QStringLiteral("The file ends early") : to.errorString();
            return false;
        }
        remaining -= block.size();
    }
    // The kernel copy did not move the QFile's position; without this, a later write would
    // overwrite the copied range.
    return to.seek(to.size());
}

QString fileStamp(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Device and inode show a file replaced by another of equal size and time; the nanoseconds
    // tell apart rewrites within one second.
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(info.st_dev)
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec);
}

} // namespace picfile
