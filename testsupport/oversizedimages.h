#pragma once

// Small files that claim more than a reader may take in. Tests that use them link ZLIB::ZLIB and
// OpenImageIO::OpenImageIO.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>

#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include <vector>

// A PNG whose header claims width x height but whose data holds two blank rows.
inline void writePngClaiming(const QString &path, quint32 width, quint32 height)
{
    const auto chunk = [](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type, 4) + data;
        QByteArray out;
        QDataStream(&out, QIODevice::WriteOnly) << quint32(data.size());
        out += body;
        QDataStream(&out, QIODevice::Append)
            << quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        return out;
    };
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly) << width << height << quint8(8) << quint8(2) << quint8(0)
                                               << quint8(0) << quint8(0);
    const QByteArray rows(2 * (1 + 3 * int(width)), '\0');
    QByteArray packed(int(compressBound(uLong(rows.size()))), '\0');
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size())),
              Z_OK);
    packed.resize(int(packedSize));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed)
               + chunk("IEND", QByteArray()));
}

// A 64 x 64 8-bit TIFF with the given number of channels.
inline void writeTiffWithChannels(const QString &path, int channels)
{
    OIIO::ImageSpec spec(64, 64, channels, OIIO::TypeDesc::UINT8);
    spec.attribute("compression", "zip");
    auto out = OIIO::ImageOutput::create(path.toStdString());
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path.toStdString(), spec));
    const std::vector<unsigned char> pixels(size_t(64) * 64 * size_t(channels), 77);
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
    ASSERT_TRUE(out->close());
}
