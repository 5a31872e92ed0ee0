/*
 * Inflates a gzip or zlib stream held in memory, one 16384-byte buffer at a time, and gives up as
 * soon as the result would pass the caller's limit.
 */
#include "gzipstream.h"

#include <QDebug>

#include <zlib.h>

#include <limits>

namespace {

// Window bits 15 plus 32: the gzip or zlib header is detected automatically.
constexpr int kAutoHeaderWindowBits = 15 + 32;

} // namespace

QByteArray inflateStream(const QByteArray &data, qint64 maxOutput)
{
    if (data.size() <= 4) {
        qWarning() << "gUncompress: Input data is truncated";
        return {};
    }
    if (data.size() > maxOutput || data.size() > qsizetype(std::numeric_limits<uInt>::max())) {
        qWarning() << "gUncompress: Input of" << data.size() << "bytes is larger than" << maxOutput;
        return {};
    }

    // Zeroed allocator fields make zlib use its default allocation functions; next_in and avail_in
    // must be set before inflateInit2.
    z_stream stream = {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    if (inflateInit2(&stream, kAutoHeaderWindowBits) != Z_OK)
        return {};

    QByteArray output;
    char buffer[16384];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible, so it is left to the truncation
        // test below.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            inflateEnd(&stream);
            return {};
        }
        const qsizetype produced = qsizetype(sizeof buffer) - qsizetype(stream.avail_out);
        if (output.size() + produced > maxOutput) {
            qWarning() << "gUncompress: Inflated data is larger than" << maxOutput << "bytes";
            inflateEnd(&stream);
            return {};
        }
        output.append(buffer, produced);
        if (result == Z_STREAM_END)
            break;
        // All input used without reaching the end marker: the stream was cut short.
        if (result == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0)) {
            // A full buffer with no input left proves nothing yet, as zlib may hold more output;
            // the next call then settles it.
            qWarning() << "gUncompress: Input data is truncated";
            inflateEnd(&stream);
            return {};
        }
    }
    // Bytes after the end marker are not read.
    inflateEnd(&stream);
    return output;
}
