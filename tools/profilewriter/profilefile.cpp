/*
 * Serialises a profile description to the binary profile layout and compresses bytes with zlib.
 * Both sections are built before the header, since the header states their offsets and lengths.
 * Every number outside the JSON goes through appendInt32, so the result is little-endian on any
 * host. The gzip step knows nothing of the layout and returns an empty array when zlib fails.
 */
#include "profilefile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace profilewriter {

namespace {

void appendInt32(QByteArray &bytes, qint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void appendFloat(QByteArray &bytes, float value)
{
    quint32 bits;
    // Copies the bit pattern rather than converting the value, so 1.0f is stored as the bytes 00
    // 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    appendInt32(bytes, qint32(bits));
}

// gzip wrapper around deflate: window bits 15 plus 16.
constexpr int kGzipWindowBits = 15 + 16;

} // namespace

QByteArray jsonSection(const ProfileDescription &d)
{
    QJsonObject object{{QStringLiteral("UniqueCameraModel"), d.name}};
    const QJsonObject described = descriptionToJson(d);
    for (auto it = described.begin(); it != described.end(); ++it) {
        // The name is already in the object under its other key, and the look table has a binary
        // section of its own. Everything else is copied, aliases included.
        if (it.key() != QLatin1String("name") && it.key() != QLatin1String("LookTable"))
            object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray lookTableSection(const LookTable &table)
{
    QByteArray section;
    appendInt32(section, table.hueDivisions);
    appendInt32(section, table.satDivisions);
    appendInt32(section, table.valDivisions);
    appendInt32(section, 0);
    for (float v : table.entries)
        appendFloat(section, v);
    return section;
}

QByteArray profileContent(const ProfileDescription &description)
{
    const QByteArray json = jsonSection(description);
    const QByteArray lookTable = description.lookTable ? lookTableSection(*description.lookTable) : QByteArray();
    QByteArray content("VRNL");
    appendInt32(content, 1);
    appendInt32(content, header::kSize);
    appendInt32(content, qint32(json.size()));
    // A present table takes at least 16 bytes for its four leading integers, so an empty section
    // means there is no table, and its offset is then 0. With 300 bytes of JSON the table starts
    // at 340.
    appendInt32(content, lookTable.isEmpty() ? 0 : qint32(header::kSize + json.size()));
    appendInt32(content, qint32(lookTable.size()));
    // These four zeros complete the header: 4 bytes of magic and nine integers make the 40 bytes
    // of header::kSize, on which both offsets rest.
    for (int i = 0; i < 4; ++i) // the third and fourth sections are unused
        appendInt32(content, 0);
    content.append(json);
    content.append(lookTable);
    return content;
}

QByteArray gzip(const QByteArray &data)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest output for the settings above, so a single deflate call with
    // Z_FINISH has room to finish.
    QByteArray output(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    // Runs before the result is tested, so zlib's state is freed on both paths.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    output.truncate(qsizetype(stream.total_out));
    return output;
}

} // namespace profilewriter
