#include "tiffmetadata.h"

#include <QFile>
#include <QList>
#include <QSet>

#include <algorithm>

namespace picfile {
namespace {

// Tags that describe the pixels of the file they are in (size, layout, strips or tiles); the
// target keeps its own.
bool describesPixels(quint16 tag)
{
    static const QSet<quint16> tags = {
        254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 317, 322, 323, 324, 325, 330, 338, 339,
    };
    return tags.contains(tag);
}

// Tags whose values are offsets of further directories.
bool pointsToDirectory(quint16 tag, quint16 type)
{
    return type == 13 || tag == 330 || tag == 34665 || tag == 34853 || tag == 40965;
}

int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        return 0;
    }
}

struct Entry
{
    quint16 tag = 0;
    QByteArray bytes; // the 12 bytes of the directory entry, in the file's byte order
};

// A TIFF file's bytes, read and written in its byte order.
class TiffBytes
{
public:
    TiffBytes(QByteArray bytes, bool little) : data(std::move(bytes)), little(little) {}

    bool has(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= data.size(); }
    quint16 u16(qint64 at) const { return quint16(number(at, 2)); }
    quint32 u32(qint64 at) const { return number(at, 4); }
    // The byte count of the value of the directory entry at `entry` where it lies elsewhere in the
    // file (at the entry's offset), 0 where it fits in the entry.
    qint64 outOfLineSize(qint64 entry) const
    {
        const qint64 size = qint64(typeSize(u16(entry + 2))) * u32(entry + 4);
        return size > 4 ? size : 0;
    }
    void put32(qint64 at, quint32 value)
    {
        for (int i = 0; i < 4; ++i)
            data[at + (little ? i : 3 - i)] = char(value >> (8 * i));
    }

    // Adds shift to every offset in the directory at `at`, in those it points to and in the ones
    // chained after it; false when one lies outside the data.
    bool relocateDirectory(quint32 at, quint32 shift, QSet<quint32> &seen)
    {
        if (seen.contains(at))
            return true;
        seen.insert(at);
        if (!has(at, 2))
            return false;
        const int count = u16(at);
        if (!has(at + 2, 12 * qint64(count) + 4))
            return false;
        for (int i = 0; i < count; ++i) {
            if (!relocateEntry(at + 2 + 12 * qint64(i), shift, seen))
                return false;
        }
        const qint64 next = at + 2 + 12 * qint64(count);
        const quint32 nextAt = u32(next);
        if (nextAt == 0)
            return true;
        if (!relocateDirectory(nextAt, shift, seen))
            return false;
        put32(next, nextAt + shift);
        return true;
    }

    // Shifts the offsets of the directory entry at `entry`: where its value lies when the value
    // does not fit in the entry, and the directories it points to.
    bool relocateEntry(qint64 entry, quint32 shift, QSet<quint32> &seen)
    {
        const quint16 tag = u16(entry);
        const quint16 type = u16(entry + 2);
        const quint32 count = u32(entry + 4);
        const qint64 size = outOfLineSize(entry);
        const bool outOfLine = size > 0;
        const qint64 values = outOfLine ? qint64(u32(entry + 8)) : entry + 8;
        if (outOfLine && !has(values, size))
            return false;
        if (pointsToDirectory(tag, type) && typeSize(type) == 4) {
            for (quint32 k = 0; k < count; ++k) {
                const quint32 directory = u32(values + 4 * k);
                if (!relocateDirectory(directory, shift, seen))
                    return false;
                put32(values + 4 * k, directory + shift);
            }
        }
        if (outOfLine)
            put32(entry + 8, quint32(values) + shift);
        return true;
    }

    QByteArray data;

private:
    quint32 number(qint64 at, int width) const
    {
        quint32 value = 0;
        for (int i = 0; i < width; ++i)
            value |= quint32(quint8(data.at(at + (little ? i : width - 1 - i)))) << (8 * i);
        return value;
    }

    bool little;
};

// The byte order of a classic TIFF header ("II*\0" or "MM\0*"); false for anything else.
bool classicTiff(const QByteArray &header, bool *little)
{
    if (header.startsWith(QByteArray("II*\0", 4)))
        *little = true;
    else if (header.startsWith(QByteArray("MM\0*", 4)))
        *little = false;
    else
        return false;
    return header.size() >= 8;
}

// The entries of the directory at `at`, and the offset that follows them.
bool readDirectory(const TiffBytes &tiff, quint32 at, QList<Entry> *entries, quint32 *next)
{
    if (!tiff.has(at, 2))
        return false;
    const int count = tiff.u16(at);
    if (!tiff.has(at + 2, 12 * qint64(count) + 4))
        return false;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = at + 2 + 12 * qint64(i);
        entries->append(Entry{tiff.u16(entry), tiff.data.mid(entry, 12)});
    }
    *next = tiff.u32(at + 2 + 12 * qint64(count));
    return true;
}

} // namespace

bool graftTiffMetadata(const QString &source, const QString &target, QString *error)
{
    QFile sourceFile(source);
    QFile targetFile(target);
    if (!sourceFile.open(QIODevice::ReadOnly) || !targetFile.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("Cannot open the file to complete: %1")
                     .arg(sourceFile.isOpen() ? targetFile.errorString() : sourceFile.errorString());
        return false;
    }
    bool sourceLittle = true;
    bool targetLittle = true;
    TiffBytes metadata(sourceFile.readAll(), true);
    const QByteArray header = targetFile.read(8);
    if (!classicTiff(metadata.data, &sourceLittle) || !classicTiff(header, &targetLittle)
        || sourceLittle != targetLittle) {
        *error = QStringLiteral("Not two classic TIFF files of one byte order");
        return false;
    }
    metadata = TiffBytes(metadata.data, sourceLittle);
    TiffBytes targetHeader(header, targetLittle);

    // The target's own first directory: only its entries are read, not its pixels.
    const quint32 targetFirst = targetHeader.u32(4);
    targetFile.seek(targetFirst);
    const QByteArray countBytes = targetFile.read(2);
    const int targetCount = countBytes.size() == 2 ? TiffBytes(countBytes, targetLittle).u16(0) : -1;
    targetFile.seek(targetFirst);
    TiffBytes targetDirectory(targetFile.read(2 + 12 * qint64(qMax(targetCount, 0)) + 4), targetLittle);
    QList<Entry> targetEntries;
    quint32 targetNext = 0;
    QList<Entry> sourceEntries;
    quint32 sourceNext = 0;
    if (targetCount < 0 || !readDirectory(targetDirectory, 0, &targetEntries, &targetNext)
        || !readDirectory(metadata, metadata.u32(4), &sourceEntries, &sourceNext)) {
        *error = QStringLiteral("A TIFF directory is cut short");
        return false;
    }

    // The source follows the target, on a word boundary; its offsets move by as much.
    qint64 end = targetFile.size();
    const QByteArray targetPadding(int(end % 2), '\0');
    end += targetPadding.size();
    if (end + metadata.data.size() + 2 + 12 * 0xffff + 4 > 0xffffffffLL) {
        *error = QStringLiteral("The file is too large for a classic TIFF");
        return false;
    }
    const quint32 shift = quint32(end);

    QList<Entry> merged;
    for (const Entry &entry : std::as_const(targetEntries)) {
        if (describesPixels(entry.tag))
            merged.append(entry);
    }
    const quint32 sourceFirst = metadata.u32(4);
    QSet<quint32> seen{sourceFirst};
    for (int i = 0; i < sourceEntries.size(); ++i) {
        const Entry &entry = sourceEntries[i];
        if (describesPixels(entry.tag))
            continue;
        // Relocated in place within the source's first directory, then taken from there.
        const qint64 at = sourceFirst + 2 + 12 * qint64(i);
        if (!metadata.relocateEntry(at, shift, seen)) {
            *error = QStringLiteral("A TIFF value lies outside its file");
            return false;
        }
        merged.append(Entry{entry.tag, metadata.data.mid(at, 12)});
    }
    std::sort(merged.begin(), merged.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });

    QByteArray directory(2 + 12 * merged.size() + 4, '\0');
    TiffBytes written(directory, targetLittle);
    written.data[targetLittle ? 0 : 1] = char(merged.size() & 0xff);
    written.data[targetLittle ? 1 : 0] = char(merged.size() >> 8);
    for (int i = 0; i < merged.size(); ++i)
        written.data.replace(2 + 12 * i, 12, merged[i].bytes);
    written.put32(2 + 12 * qint64(merged.size()), targetNext);

    qint64 directoryAt = end + metadata.data.size();
    const QByteArray sourcePadding(int(directoryAt % 2), '\0');
    directoryAt += sourcePadding.size();
    TiffBytes newHeader(header, targetLittle);
    newHeader.put32(4, quint32(directoryAt));

    // The header is rewritten last: until then the file still reads as it was. Then the values of
    // the target's own entries that the merged directory leaves out (its time stamp among them)
    // are cleared, so that no stale text stays in the file.
    bool ok = targetFile.seek(targetFile.size()) && targetFile.write(targetPadding) == targetPadding.size()
              && targetFile.write(metadata.data) == metadata.data.size()
              && targetFile.write(sourcePadding) == sourcePadding.size()
              && targetFile.write(written.data) == written.data.size() && targetFile.seek(0)
              && targetFile.write(newHeader.data) == newHeader.data.size();
    for (const Entry &entry : std::as_const(targetEntries)) {
        if (!ok || describesPixels(entry.tag))
            continue;
        const TiffBytes fields(entry.bytes, targetLittle);
        const qint64 size = fields.outOfLineSize(0);
        const qint64 at = fields.u32(8);
        if (size > 0 && at >= 8 && at + size <= end)
            ok = targetFile.seek(at) && targetFile.write(QByteArray(size, '\0')) == size;
    }
    ok = ok && targetFile.flush();
    if (!ok)
        *error = QStringLiteral("Cannot write the metadata: %1").arg(targetFile.errorString());
    return ok;
}

} // namespace picfile
