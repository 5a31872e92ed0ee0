/*
 * Keeps the tag map that metadata readers query and gives them key lookup and text decoding.
 */
#include <metadata/vmetadata.h>

VMetadata::VMetadata(QMap<QString, QVariant> metadata)
    : m_metadata(std::move(metadata))
{
}

QSize VMetadata::imageSize() const
{
    const int width = imageWidth();
    const int height = imageHeight();
    return QSize(width, height);
}

bool VMetadata::hasKey(const QString &key) const
{
    return m_metadata.contains(key);
}

QVariant VMetadata::getKey(const QString &key) const
{
    if (!hasKey(key))
        return QVariant();
    return m_metadata.value(key);
}

const QMap<QString, QVariant> &VMetadata::metadata() const
{
    return m_metadata;
}

QList<int> VMetadata::toIntList(const QString &text) const
{
    // Empty or non-numeric parts become 0 and still count: "1  2" with two blanks gives 1, 0, 2,
    // and empty text gives a single 0.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    QList<int> numbers;
    numbers.reserve(parts.size());
    for (const QString &part : parts)
        numbers.append(part.toInt(nullptr, 10));
    return numbers;
}

QByteArray VMetadata::base64Decode(const QByteArray &data) const
{
    // Drops seven characters, the length of "base64:", without checking them.
    return QByteArray::fromBase64(data.mid(7));
}
