/*
 * Crops the image held in a variant map by fractions, working on a copy of the record. A changed
 * crop gets a new uid; otherwise the map returns as it came.
 */
#include <pixbuffer/imagemap.h>

#include <QUuid>

QVariantMap croppedMap(const QVariantMap &map, const QRectF &fractions)
{
    const auto image = imageOf(map);
    if (!image)
        return map;
    auto cropped = std::make_shared<ImageData>(*image);
    cropped->crop(fractions.isEmpty() ? QRectF(0, 0, 1, 1) : fractions);
    if (cropped->roi() == image->roi())
        return map;
    QVariantMap result = map;
    result.insert(QStringLiteral("image"), QVariant::fromValue(cropped));
    result.insert(QStringLiteral("uid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    return result;
}
