#include "boxedsize.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <climits>
#include <optional>

namespace picfile {
namespace {

// Header boxes hold a few kilobytes; a larger one is not read into memory.
constexpr qint64 kLargestHeaderBox = 1 << 20;

struct Box
{
    QByteArray type;
    qint64 body; // where its contents start
    qint64 end;  // where it ends
};

// The box whose header starts `header` (at most 16 bytes), found at `at` in a range ending at
// `limit`, which must hold it; a length of 0 runs to `limit`.
std::optional<Box> boxAt(const QByteArray &header, qint64 at, qint64 limit)
{
    if (header.size() < 8)
        return std::nullopt;
    qint64 length = qFromBigEndian<quint32>(header.constData());
    qint64 headerLength = 8;
    if (length == 1) {
        if (header.size() < 16)
            return std::nullopt;
        length = qint64(qFromBigEndian<quint64>(header.constData() + 8)); // negative when too large
        headerLength = 16;
    } else if (length == 0) {
        length = limit - at;
    }
    if (length < headerLength || length > limit - at)
        return std::nullopt;
    return Box{header.mid(4, 4), at + headerLength, at + length};
}

// The first box of `type` among the boxes in data[from, to).
std::optional<Box> childBox(const QByteArray &data, qint64 from, qint64 to, const char *type)
{
    for (qint64 at = from; at < to;) {
        const std::optional<Box> box = boxAt(data.mid(at, 16), at, to);
        if (!box || box->type == type)
            return box;
        at = box->end;
    }
    return std::nullopt;
}

// The contents of the first top-level box of `type` in the file; empty when there is none.
QByteArray topLevelBox(QFile &file, const char *type)
{
    const qint64 size = file.size();
    for (qint64 at = 0; at < size;) {
        if (!file.seek(at))
            return {};
        const std::optional<Box> box = boxAt(file.read(16), at, size);
        if (!box)
            return {};
        if (box->type == type) {
            if (box->end - box->body > kLargestHeaderBox || !file.seek(box->body))
                return {};
            return file.read(box->end - box->body);
        }
        at = box->end;
    }
    return {};
}

// Reads big-endian numbers from data[at, end); once a read would pass `end`, `ok` is false and
// every read answers 0.
struct Cursor
{
    const QByteArray &data;
    qint64 at;
    qint64 end;
    bool ok = true;

    quint32 read(int bytes)
    {
        if (!ok || end - at < bytes) {
            ok = false;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | quint8(data[at + i]);
        at += bytes;
        return value;
    }
};

QSize sizeOf(quint32 width, quint32 height)
{
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(int(width), int(height));
}

// The properties (numbered from 1 in 'ipco') that 'ipma' gives the item.
QList<quint32> propertiesOf(quint32 item, const QByteArray &meta, const Box &ipma)
{
    Cursor in{meta, ipma.body, ipma.end};
    const quint32 version = in.read(1);
    const bool wideIndices = in.read(3) & 1;
    const quint32 entries = in.read(4);
    for (quint32 entry = 0; entry < entries && in.ok; ++entry) {
        const quint32 entryItem = in.read(version < 1 ? 2 : 4);
        const quint32 count = in.read(1);
        QList<quint32> properties;
        for (quint32 i = 0; i < count && in.ok; ++i) // the top bit marks an essential property
            properties.append(wideIndices ? in.read(2) & 0x7fff : in.read(1) & 0x7f);
        if (in.ok && entryItem == item)
            return properties;
    }
    return {};
}

} // namespace

QSize heifSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray meta = topLevelBox(file, "meta");
    // 'meta' is a full box: its version and flags come first.
    const std::optional<Box> pitm = childBox(meta, 4, meta.size(), "pitm");
    const std::optional<Box> iprp = childBox(meta, 4, meta.size(), "iprp");
    if (!pitm || !iprp)
        return {};
    const std::optional<Box> ipco = childBox(meta, iprp->body, iprp->end, "ipco");
    const std::optional<Box> ipma = childBox(meta, iprp->body, iprp->end, "ipma");
    if (!ipco || !ipma)
        return {};
    Cursor primary{meta, pitm->body, pitm->end};
    const quint32 pitmVersion = primary.read(1);
    primary.read(3); // flags
    const quint32 item = primary.read(pitmVersion == 0 ? 2 : 4);
    if (!primary.ok)
        return {};
    const QList<quint32> used = propertiesOf(item, meta, *ipma);

    QSize size;
    bool turned = false;
    quint32 index = 0;
    for (qint64 at = ipco->body; at < ipco->end;) {
        const std::optional<Box> property = boxAt(meta.mid(at, 16), at, ipco->end);
        if (!property)
            return {};
        at = property->end;
        if (!used.contains(++index))
            continue;
        Cursor in{meta, property->body, property->end};
        if (property->type == "ispe" && !size.isValid()) {
            in.read(4); // version and flags
            const quint32 width = in.read(4);
            const quint32 height = in.read(4);
            if (!in.ok)
                return {};
            size = sizeOf(width, height);
        } else if (property->type == "irot") {
            turned = in.read(1) & 1; // quarter turns, in the low two bits
        } else if (property->type == "clap") {
            return {}; // the decoder crops to the clean aperture, rounding its own way
        }
    }
    return turned ? size.transposed() : size;
}

QSize jpeg2000Size(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.peek(4) == "\xff\x4f\xff\x51") {
        // A bare codestream: the start marker, then the image size segment, first after its
        // marker, length and capabilities the grid's far corner, then the picture's offset in it.
        const QByteArray siz = file.read(24);
        Cursor in{siz, 8, siz.size()};
        const quint32 right = in.read(4), bottom = in.read(4), left = in.read(4), top = in.read(4);
        if (!in.ok || left >= right || top >= bottom)
            return {};
        return sizeOf(right - left, bottom - top);
    }
    const QByteArray header = topLevelBox(file, "jp2h");
    const std::optional<Box> ihdr = childBox(header, 0, header.size(), "ihdr");
    if (!ihdr)
        return {};
    Cursor in{header, ihdr->body, ihdr->end};
    const quint32 height = in.read(4);
    const quint32 width = in.read(4);
    return in.ok ? sizeOf(width, height) : QSize();
}

} // namespace picfile
