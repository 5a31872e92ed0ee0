/*
 * Reads a TIFF-style DCP file into a map from tag number to directory entry and raw value bytes.
 * Loading settles the byte order from the two-byte marker, then checks version, directory position
 * and each value's range before storing anything. Values stay in the file's byte order and are
 * decoded only when a typed getter asks for them, using the byte order kept from loading. Callers
 * ask tagInfo for the count first, because the pointer getters write that many elements.
 */
#include <sensortone/dcpreader.h>

#include <sensortone/cameraprofilereader.h>

#include "gzipstream.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr quint16 kProfileVersion = 17234;
constexpr quint16 kAlternateVersion = 19540;
constexpr int kEntrySize = 12;
// An entry is tag (2 bytes), type (2), count (4), then the 4-byte value field, which therefore
// starts at 8.
constexpr int kValueFieldOffset = 8;

template<typename T>
T decode(const char *bytes, QDataStream::ByteOrder order)
{
    return order == QDataStream::BigEndian ? qFromBigEndian<T>(bytes) : qFromLittleEndian<T>(bytes);
}

// Value number index of the reader's type from the tag's bytes; 0 beyond them.
template<typename T>
struct Values
{
    static T at(const QByteArray &bytes, std::size_t index, QDataStream::ByteOrder order)
    {
        using Bits = std::conditional_t<sizeof(T) == 2, quint16, quint32>;
        if ((index + 1) * sizeof(T) > std::size_t(bytes.size()))
            return T(0);
        // The byte order is resolved on an integer of the same width and the bits are then copied,
        // so a float keeps its exact pattern.
        const Bits bits = decode<Bits>(bytes.constData() + index * sizeof(T), order);
        T value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// A rational is two numbers: numerator, then denominator.
template<typename T>
struct Values<impl::RationalValue<T>>
{
    static impl::RationalValue<T> at(const QByteArray &bytes, std::size_t index, QDataStream::ByteOrder order)
    {
        // Rational 1 uses numbers 2 and 3, that is bytes 8 to 15. Beyond the data both parts are
        // 0, so check the denominator before dividing.
        return {Values<T>::at(bytes, 2 * index, order), Values<T>::at(bytes, 2 * index + 1, order)};
    }
};

} // namespace

DCPReader::DCPReader() = default;

bool DCPReader::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open DCP file for reading:" << path;
        return false;
    }
    if (file.size() > CameraProfileReader::kMaxContentSize) {
        qWarning() << "DCP file is larger than" << CameraProfileReader::kMaxContentSize << "bytes:" << path;
        return false;
    }
    // A failed inflation leaves bytes empty, which the marker test below then rejects.
    QByteArray bytes = file.readAll();
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B)
        bytes = gzipUncompress(bytes);

    const QByteArray marker = bytes.left(2);
    QDataStream::ByteOrder order;
    if (marker == "II") {
        order = QDataStream::LittleEndian;
    } else if (marker == "MM") {
        order = QDataStream::BigEndian;
    } else {
        qCritical() << "Not a valid DCP file: Invalid TIFF marker" << marker;
        return false;
    }
    const std::uint64_t size = std::uint64_t(bytes.size());
    if (size < 8) {
        qWarning() << "DCP file header is truncated:" << path;
        return false;
    }
    const char *data = bytes.constData();
    const quint16 version = decode<quint16>(data + 2, order);
    if (version != kProfileVersion && version != kAlternateVersion) {
        qCritical() << "Version number does not match expected version. Found" << qint16(version) << "but expected"
                    << kProfileVersion << "or" << kAlternateVersion;
        return false;
    }
    const std::uint64_t directory = decode<quint32>(data + 4, order);
    if (directory + 2 > size) {
        qWarning() << "DCP directory at" << directory << "lies beyond the file of" << size << "bytes:" << path;
        return false;
    }
    const quint16 entryCount = decode<quint16>(data + directory, order);
    // Three entries at directory 8 need 8 + 2 + 3 * 12 = 46 bytes. Passing this check keeps the
    // stream reads and the valueField pointers in the loop inside the file.
    if (directory + 2 + std::uint64_t(entryCount) * kEntrySize > size) {
        qWarning() << "DCP directory of" << entryCount << "entries reaches beyond the file:" << path;
        return false;
    }

    QDataStream stream(bytes);
    stream.setByteOrder(order);
    stream.skipRawData(int(directory + 2));
    QList<ImageFileDirectory> read;
    QMap<unsigned short, ImageFileDirectoryData> values;
    for (int i = 0; i < entryCount; ++i) {
        ImageFileDirectory entry;
        stream >> entry;
        // Widened before multiplying, since 8 bytes times a 32-bit count can exceed 32 bits.
        const std::uint64_t valueSize = std::uint64_t(entry.typeSize()) * entry.count();
        // Small values are taken from the raw field, not from entry.offset(), which the stream has
        // already decoded as one 32-bit number. A big-endian SHORT 5 is stored as 00 05 00 00: as
        // an offset that is 0x00050000, while its first two bytes decode to 5.
        const char *valueField = data + directory + 2 + std::uint64_t(i) * kEntrySize + kValueFieldOffset;
        QByteArray value;
        // Up to four bytes sit in the entry itself, such as two SHORTs; one RATIONAL takes 8 bytes
        // and is stored at the offset.
        if (valueSize > 4) {
            if (std::uint64_t(entry.offset()) + valueSize > size) {
                qWarning() << "DCP tag" << entry.tag() << "value of" << valueSize << "bytes at" << entry.offset()
                           << "reaches beyond the file:" << path;
                return false;
            }
            value = bytes.mid(qsizetype(entry.offset()), qsizetype(valueSize));
        } else {
            value = QByteArray(valueField, qsizetype(valueSize));
        }
        read.append(entry);
        // A tag repeated in the directory keeps its last value here, while read lists each
        // occurrence.
        values.insert(entry.tag(), {entry, value});
    }

    // Members change only after the whole directory has passed, so a failed load leaves earlier
    // contents as they were.
    entries.append(read);
    for (auto it = values.begin(); it != values.end(); ++it)
        tags.insert(it.key(), it.value());
    byteOrder = order;
    return true;
}

QByteArray DCPReader::gzipUncompress(const QByteArray &data)
{
    return CameraProfileReader::gzipUncompress(data);
}

// On false, count and type are left untouched.
bool DCPReader::tagInfo(unsigned short tag, unsigned int &count, ImageFileDirectory::Type &type) const
{
    const auto it = tags.constFind(tag);
    if (it == tags.constEnd())
        return false;
    count = it->entry.count();
    type = it->entry.type();
    return true;
}

// Hands out the undecoded bytes, still in the file's byte order.
bool DCPReader::tagData(unsigned short tag, QByteArray *out) const
{
    const auto it = tags.constFind(tag);
    if (it == tags.constEnd())
        return false;
    *out = it->data;
    return true;
}

// Writes count() elements, so out must have room for them. T sets the width read, not the tag's
// stored type: a SHORT tag of count 3 holds 6 bytes, and read as unsigned int it gives two SHORTs
// joined in the first element and 0 in the other two.
template<typename T>
bool DCPReader::readValues(unsigned short tag, T *out) const
{
    const auto it = tags.constFind(tag);
    if (it == tags.constEnd())
        return false;
    for (std::size_t i = 0; i < it->entry.count(); ++i)
        out[i] = Values<T>::at(it->data, i, byteOrder);
    return true;
}

bool DCPReader::tagData(unsigned short tag, float *out) const
{
    return readValues(tag, out);
}

bool DCPReader::tagData(unsigned short tag, unsigned int *out) const
{
    return readValues(tag, out);
}

bool DCPReader::tagData(unsigned short tag, unsigned short *out) const
{
    return readValues(tag, out);
}

bool DCPReader::rationalTagData(unsigned short tag, impl::RationalValue<unsigned int> *out) const
{
    return readValues(tag, out);
}

bool DCPReader::rationalTagData(unsigned short tag, impl::RationalValue<int> *out) const
{
    return readValues(tag, out);
}
