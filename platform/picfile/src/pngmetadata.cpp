#include "pngmetadata.h"
#include "filerange.h"

#include <QFile>

namespace picfile {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

// Where a PNG's parts lie: its IHDR chunk, the chunks between it and the image data, the run of
// IDAT chunks, and the chunks after it up to IEND.
struct PngLayout
{
    qint64 headerEnd = 0;  // end of IHDR
    qint64 imageStart = 0; // first IDAT
    qint64 imageEnd = 0;   // end of the last IDAT
};

quint32 bigEndian(const uchar *bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

// The layout of the mapped file; false when it is no PNG or its chunks are cut short.
bool readLayout(const uchar *data, qint64 size, PngLayout *layout)
{
    if (size < kSignature.size() || QByteArray::fromRawData(reinterpret_cast<const char *>(data), 8) != kSignature)
        return false;
    qint64 at = kSignature.size();
    bool first = true;
    while (at + 12 <= size) {
        const qint64 end = at + 12 + qint64(bigEndian(data + at));
        if (end > size)
            return false;
        const QByteArray type = QByteArray::fromRawData(reinterpret_cast<const char *>(data + at + 4), 4);
        if (first != (type == "IHDR"))
            return false;
        if (first) {
            layout->headerEnd = end;
        } else if (type == "IDAT") {
            if (layout->imageEnd != 0 && layout->imageEnd != at)
                return false; // image data in more than one run
            if (layout->imageStart == 0)
                layout->imageStart = at;
            layout->imageEnd = end;
        } else if (type == "IEND") {
            return layout->imageStart != 0;
        }
        first = false;
        at = end;
    }
    return false;
}

} // namespace

bool graftPngMetadata(const QString &source, const QString &target, const QString &output, QString *error)
{
    QFile sourceFile(source);
    QFile targetFile(target);
    QFile outputFile(output);
    if (!openToJoin(sourceFile, targetFile, outputFile, error))
        return false;
    const QByteArray metadata = sourceFile.readAll();
    const uchar *mapped = targetFile.size() > 0 ? targetFile.map(0, targetFile.size()) : nullptr;
    PngLayout from;
    PngLayout into;
    if (!mapped || !readLayout(reinterpret_cast<const uchar *>(metadata.constData()), metadata.size(), &from)
        || !readLayout(mapped, targetFile.size(), &into)) {
        *error = QStringLiteral("Not a PNG file");
        return false;
    }
    const QByteArray head = QByteArray(reinterpret_cast<const char *>(mapped), int(into.headerEnd))
                            + metadata.mid(from.headerEnd, from.imageStart - from.headerEnd);
    if (outputFile.write(head) != head.size()) {
        *error = QStringLiteral("Cannot write the metadata: %1").arg(outputFile.errorString());
        return false;
    }
    if (!appendFileRange(targetFile, into.imageStart, into.imageEnd - into.imageStart, outputFile, error)) {
        *error = QStringLiteral("Cannot copy the picture: %1").arg(*error);
        return false;
    }
    const QByteArray tail = metadata.mid(from.imageEnd);
    if (outputFile.write(tail) != tail.size() || !outputFile.flush()) {
        *error = QStringLiteral("Cannot write the metadata: %1").arg(outputFile.errorString());
        return false;
    }
    return true;
}

} // namespace picfile
