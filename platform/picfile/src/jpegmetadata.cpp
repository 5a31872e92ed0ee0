/*
 * Joins two JPEG files without decoding either one. The output takes the source from SOI through
 * its leading metadata segments, then the target from its first other segment to its end. One
 * scan, pictureStart, finds both cut points, so the target's SOI and leading metadata are left
 * behind.
 */
#include "jpegmetadata.h"

#include "filerange.h"

#include <QFile>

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
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 ends at 20. A length below 2 could not cover itself.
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
    if (!openToJoin(sourceFile, targetFile, outputFile, error))
        return false;
    const qint64 metadataEnd = pictureStart(sourceFile);
    const qint64 picture = pictureStart(targetFile);
    if (metadataEnd < 0 || picture < 0) {
        *error = QStringLiteral("Not a JPEG file");
        return false;
    }
    // The scan moved the file position, so go back to take SOI along.
    sourceFile.seek(0);
    const QByteArray head = sourceFile.read(metadataEnd);
    if (outputFile.write(head) != head.size() || !outputFile.flush()) {
        *error = QStringLiteral("Cannot write the metadata: %1").arg(outputFile.errorString());
        return false;
    }
    if (!appendFileRange(targetFile, picture, targetFile.size() - picture, outputFile, error)) {
        *error = QStringLiteral("Cannot copy the picture: %1").arg(*error);
        return false;
    }
    return outputFile.flush();
}

} // namespace picfile
