#include "jpegmetadata.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace picfile {
namespace {

// The offset of the first segment after SOI that is not metadata (APP0..APP15, COM); -1 when the
// data is no JPEG or ends first.
qint64 pictureStart(QFile &file)
{
    if (!file.seek(0) || file.read(2) != QByteArray("\xff\xd8", 2))
        return -1;
    for (;;) {
        const qint64 at = file.pos();
        const QByteArray marker = file.read(4);
        if (marker.size() < 2 || quint8(marker[0]) != 0xff)
            return -1;
        const quint8 type = quint8(marker[1]);
        if (!((type >= 0xe0 && type <= 0xef) || type == 0xfe))
            return at;
        if (marker.size() < 4)
            return -1;
        const int length = quint8(marker[2]) << 8 | quint8(marker[3]);
        if (length < 2 || !file.seek(at + 2 + length))
            return -1;
    }
}

} // namespace

bool graftJpegMetadata(const QString &source, const QString &target, const QString &output, QString *error)
{
    QFile sourceFile(source);
    QFile targetFile(target);
    QFile outputFile(output);
    if (!sourceFile.open(QIODevice::ReadOnly) || !targetFile.open(QIODevice::ReadOnly)
        || !outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Cannot open the files to join");
        return false;
    }
    const qint64 metadataEnd = pictureStart(sourceFile);
    const qint64 picture = pictureStart(targetFile);
    if (metadataEnd < 0 || picture < 0) {
        *error = QStringLiteral("Not a JPEG file");
        return false;
    }
    sourceFile.seek(0);
    const QByteArray head = sourceFile.read(metadataEnd);
    if (outputFile.write(head) != head.size() || !outputFile.flush()) {
        *error = QStringLiteral("Cannot write the metadata: %1").arg(outputFile.errorString());
        return false;
    }
    loff_t from = picture;
    loff_t to = head.size();
    qint64 remaining = targetFile.size() - picture;
    while (remaining > 0) {
        const ssize_t copied = ::copy_file_range(targetFile.handle(), &from, outputFile.handle(), &to,
                                                 size_t(remaining), 0);
        if (copied > 0) {
            remaining -= copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // a file system without it: copied below through memory
        *error = QStringLiteral("Cannot copy the picture: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (remaining > 0 && (!targetFile.seek(from) || !outputFile.seek(to))) {
        *error = QStringLiteral("Cannot copy the picture");
        return false;
    }
    while (remaining > 0) {
        const QByteArray block = targetFile.read(qMin<qint64>(remaining, 1 << 20));
        if (block.isEmpty() || outputFile.write(block) != block.size()) {
            *error = QStringLiteral("Cannot copy the picture: %1").arg(outputFile.errorString());
            return false;
        }
        remaining -= block.size();
    }
    return outputFile.flush();
}

} // namespace picfile
