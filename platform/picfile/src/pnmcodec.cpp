/*
 * Writes Netpbm files row by row: the suffix picks the kind, the header goes out first, then each
 * row is converted to the sample depth, reduced to grey unless the file is a pixmap, and packed or
 * byte-swapped as the kind and depth need. Only one row is held in converted form at a time.
 */
#include "pnmcodec.h"
#include "commoncodecs.h"
#include "filerange.h"

#include <QtEndian>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstdio>

namespace picfile {

namespace {

enum class Kind { Pixmap, Greymap, Bitmap };

Kind kindOfFile(const QString &path)
{
    const QString suffix = path.section('.', -1).toLower();
    return suffix == "pgm" ? Kind::Greymap : suffix == "pbm" ? Kind::Bitmap : Kind::Pixmap;
}

// A 640 by 480 greymap of 16 bits gets "P5", "640 480" and "65535", each on its own line. A bitmap
// has no line for the maximum.
QByteArray header(Kind kind, cv::Size size, int depth)
{
    const char magic = kind == Kind::Pixmap ? '6' : kind == Kind::Greymap ? '5' : '4';
    QByteArray text = QByteArray("P") + magic + '\n' + QByteArray::number(size.width) + ' '
                      + QByteArray::number(size.height) + '\n';
    if (kind != Kind::Bitmap)
        text += QByteArray::number(depth == CV_16U ? 65535 : 255) + '\n';
    return text;
}

// Eight pixels a byte, the first in the highest bit, 1 for black; rows start on a byte.
void packBits(const cv::Mat &grey, std::vector<uchar> &bits)
{
    // 10 pixels take (10 + 7) / 8 = 2 bytes. Zeroing them clears the previous row's bits and
    // leaves the 6 padding bits 0.
    bits.assign(size_t(grey.cols + 7) / 8, 0);
    for (int x = 0; x < grey.cols; ++x) {
        if (grey.at<uchar>(0, x) < 128)
            bits[size_t(x) / 8] |= uchar(0x80 >> (x % 8));
    }
}

} // namespace

bool writePnm(const QString &path, const cv::Mat &rgb, int depth, const Progress &progress, QString *error)
{
    const Kind kind = kindOfFile(path);
    // packBits reads bytes and compares them with 128, so a bitmap goes through 8 bits whatever
    // depth was asked for.
    const int sampleDepth = kind == Kind::Bitmap ? CV_8U : depth;
    const File stream(openStreamToWrite(path));
    if (!stream) {
        *error = writeFailure(path);
        return false;
    }
    // Successful calls do not reset errno, so an old value could outlast a failure that sets none.
    errno = 0;
    const QByteArray head = header(kind, rgb.size(), sampleDepth);
    bool written = std::fwrite(head.constData(), 1, size_t(head.size()), stream.get()) == size_t(head.size());
    const double scale = double(ImageData::getConversionFactor(sampleDepth)) / ImageData::getConversionFactor(rgb.depth());
    cv::Mat row;
    std::vector<uchar> bits;
    for (int y = 0; y < rgb.rows && written; ++y) {
        if (!proceed(progress, y, rgb.rows, error))
            return false;
        rgb.row(y).convertTo(row, sampleDepth, scale);
        if (kind != Kind::Pixmap)
            cv::cvtColor(row, row, cv::COLOR_RGB2GRAY);
        const uchar *data = row.ptr();
        size_t size = row.total() * row.elemSize();
        if (kind == Kind::Bitmap) {
            packBits(row, bits);
            data = bits.data();
            size = bits.size();
        } else if (sampleDepth == CV_16U) {
            // Swapped in place: row is a converted copy, so rgb keeps its byte order.
            qToBigEndian<quint16>(row.ptr(), qsizetype(row.total() * row.channels()), row.ptr());
        }
        written = std::fwrite(data, 1, size, stream.get()) == size;
    }
    if (!written || std::fflush(stream.get()) != 0) {
        *error = writeFailure(path);
        return false;
    }
    return true;
}

} // namespace picfile
