/*
 * Turns a camera profile file, plain or gzip-compressed, into a CameraProfileData. Bytes go from
 * load, through gzipUncompress when they carry the gzip signature, into parse, which checks the
 * header before readData copies out the four sections. The same byte limit applies to the file on
 * disk and again to the inflated content. A failed check in load or parse logs a warning and
 * yields a default-constructed result.
 */
#include <sensortone/cameraprofilereader.h>

#include "gzipstream.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <cstdint>
#include <limits>

namespace {

constexpr char kMagic[] = "VRNL";
constexpr qint32 kVersion = 1;
// Magic 4 bytes, version 4, then four offset and length pairs of 8 bytes: 4 + 4 + 32 = 40.
constexpr int kHeaderSize = 40;
constexpr int kSections = 4;

bool isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B;
}

} // namespace

CameraProfileReader::CameraProfileReader() = default;

CameraProfileData CameraProfileReader::load(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open camera profile:" << path;
        return {};
    }
    if (file.size() > kMaxContentSize) {
        qWarning() << "Camera profile is larger than" << kMaxContentSize << "bytes:" << path;
        return {};
    }
    QByteArray bytes = file.readAll();
    if (isGzip(bytes))
        bytes = gzipUncompress(bytes);
    return parse(bytes);
}

QByteArray CameraProfileReader::gzipUncompress(const QByteArray &data)
{
    return inflateStream(data, kMaxContentSize);
}

CameraProfileData CameraProfileReader::parse(QByteArray &data)
{
    if (!data.startsWith(kMagic)) {
        qWarning() << "Camera profile header is incorrect";
        return {};
    }
    QDataStream stream(&data, QIODevice::ReadOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.skipRawData(4);
    qint32 version = 0;
    stream >> version;
    if (version != kVersion) {
        qWarning() << "Unhandled camera profile version:" << version;
        return {};
    }
    if (data.size() < kHeaderSize) {
        qWarning() << "Camera profile header is truncated:" << data.size() << "bytes";
        return {};
    }

    quint32 offsets[kSections];
    quint32 lengths[kSections];
    for (int i = 0; i < kSections; ++i)
        stream >> offsets[i] >> lengths[i];
    for (int i = 0; i < kSections; ++i) {
        const bool present = offsets[i] != 0 && lengths[i] != 0;
        // The sum needs 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
        // and pass.
        if (present && std::uint64_t(offsets[i]) + lengths[i] > std::uint64_t(data.size())) {
            qWarning() << "Camera profile section" << i << "at" << offsets[i] << "of" << lengths[i]
                       << "bytes reaches beyond the content of" << data.size() << "bytes";
            return {};
        }
    }
    QByteArray sections[kSections];
    // readData seeks to each offset, so the sections may lie in any order in the file.
    for (int i = 0; i < kSections; ++i)
        sections[i] = readData(stream, offsets[i], lengths[i]);
    return CameraProfileData(sections[0], sections[1], sections[2], sections[3]);
}

QByteArray CameraProfileReader::readData(QDataStream &stream, unsigned int offset, unsigned int length)
{
    // Offset 0 falls inside the header, so a zero can mark an absent section.
    if (offset == 0 || length == 0)
        return {};
    QIODevice *device = stream.device();
    if (!device || length > unsigned(std::numeric_limits<int>::max())
        || std::uint64_t(offset) + length > std::uint64_t(device->size()) || !device->seek(offset))
        return {};
    QByteArray section(qsizetype(length), Qt::Uninitialized);
    // The buffer starts uninitialized, so a short read must drop it whole.
    if (stream.readRawData(section.data(), int(length)) != int(length))
        return {};
    return section;
}
