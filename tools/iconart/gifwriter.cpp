/*
 * Encodes indexed frames as an animated GIF, building the whole file in one byte array before
 * anything touches the disk. The entry point writes the header, colour table and loop block, then
 * for each frame a control block, an image descriptor and the pixels. Pixels pass through an LZW
 * coder whose variable-width codes are packed into bytes and then cut into length-prefixed blocks.
 * Byte order and code widths must match what a GIF reader expects at each step.
 */
#include "gifwriter.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <unordered_map>

namespace {

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 0x2c 0x01. Bits above the
// sixteenth are dropped.
void putWord(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Packs variable-width codes least significant bit first.
class CodeWriter
{
public:
    // Fewer than 8 bits stay behind after each call, so with codes of at most 12 bits the buffer
    // never holds more than 19.
    void put(int code, int width)
    {
        m_buffer |= uint32_t(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_bytes.append(char(m_buffer & 0xff));
            m_buffer >>= 8;
            m_bits -= 8;
        }
    }
    // Flushes the last partial byte, its unused high bits zero. Call it once, after the last code.
    QByteArray finish()
    {
        if (m_bits > 0)
            m_bytes.append(char(m_buffer & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    uint32_t m_buffer = 0;
    int m_bits = 0;
};

// GIF's LZW with 8-bit symbols: 256 is the clear code, 257 the end code, codes grow to 12 bits
// and the table starts over when it is full.
QByteArray compress(const QImage &frame)
{
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kMaxCodes = 4096;
    CodeWriter writer;
    std::unordered_map<uint32_t, int> table;
    int next = kEnd + 1;
    int width = 9;
    writer.put(kClear, width);

    int prefix = -1;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar *row = frame.constScanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            const int symbol = row[x];
            if (prefix < 0) {
                prefix = symbol;
                continue;
            }
            // The prefix code in the upper bits and the new symbol in the low 8 identify a string
            // uniquely.
            const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(symbol);
            const auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            writer.put(prefix, width);
            // The reader's table lags one entry behind, so the width grows only once next passes
            // the power of two: adding entry 512 makes next 513, and 10-bit codes follow.
            if (next < kMaxCodes) {
                table.emplace(key, next++);
                if (next > (1 << width) && width < 12)
                    ++width;
            } else {
                writer.put(kClear, width);
                table.clear();
                next = kEnd + 1;
                width = 9;
            }
            prefix = symbol;
        }
    }
    if (prefix >= 0) {
        writer.put(prefix, width);
        // The reader adds one more entry before it reads the end code.
        if (next + 1 > (1 << width) && width < 12)
            ++width;
    }
    writer.put(kEnd, width);
    return writer.finish();
}

// 600 bytes become blocks of 255, 255 and 90; the zero length ends the sequence.
void putSubBlocks(QByteArray &out, const QByteArray &data)
{
    for (qsizetype offset = 0; offset < data.size(); offset += 255) {
        const qsizetype length = qMin<qsizetype>(255, data.size() - offset);
        out.append(char(length));
        out.append(data.constData() + offset, length);
    }
    out.append(char(0));
}

} // namespace

bool writeAnimatedGif(const QString &path, const QList<QImage> &frames, int delayCentiseconds)
{
    if (frames.isEmpty() || frames.first().format() != QImage::Format_Indexed8)
        return false;
    const QSize size = frames.first().size();
    QList<QRgb> palette = frames.first().colorTable();
    if (palette.size() > 256)
        return false;
    // The header announces 256 colours, so a shorter table is padded with black to keep the
    // following blocks in place.
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    putWord(out, size.width());
    putWord(out, size.height());
    out.append(char(0xf7)); // global table of 256 colours, 8 bits per primary
    out.append(char(0));    // background: the transparent entry
    out.append(char(0));
    for (QRgb color : palette) {
        out.append(char(qRed(color)));
        out.append(char(qGreen(color)));
        out.append(char(qBlue(color)));
    }
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    putWord(out, 0); // loop for ever
    out.append(char(0));

    for (const QImage &frame : frames) {
        // A mismatch found here leaves the file at path untouched, since it is opened only after
        // the loop.
        if (frame.size() != size || frame.format() != QImage::Format_Indexed8)
            return false;
        out.append("\x21\xf9\x04", 3);
        out.append(char(0x09)); // restore to background, entry 0 transparent
        putWord(out, delayCentiseconds);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        putWord(out, 0);
        putWord(out, 0);
        putWord(out, size.width());
        putWord(out, size.height());
        out.append(char(0));
        out.append(char(8)); // minimum code size
        putSubBlocks(out, compress(frame));
    }
    out.append(char(0x3b));

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
