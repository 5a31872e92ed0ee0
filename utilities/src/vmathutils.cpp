/*
 * Turns a brush slider value into a pixel radius scaled to the image, and that radius into the
 * rectangle a dab can touch. getBounds builds on mapBrushSize; nothing here keeps state.
 */
#include <pixkit/vmathutils.h>

#include <algorithm>
#include <cmath>

// Two linear pieces meet at 50, where the radius equals base. For 4000x3000 base is 125: 25 gives
// 62, 50 gives 125 and 100 gives 500. Images under 32 pixels on the long side have base 0 and no
// brush.
int VMathUtils::mapBrushSize(float brushValue, const QSize &imageSize)
{
    const float base = static_cast<float>(std::max(imageSize.width(), imageSize.height()) / 32);
    if (brushValue >= 50.0f)
        return static_cast<int>(std::round((1.0f + (brushValue - 50.0f) * 3.0f / 50.0f) * base));
    // Below 0.5 (and NaN) the linear map turns negative: no brush.
    if (!(brushValue > 0.5f) || base <= 0.0f)
        return 0;
    return static_cast<int>((brushValue - 0.5f) / 49.5f * base + 0.5f);
}

QRect VMathUtils::getBounds(const QPoint &centre, float brushValue, const QSize &imageSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || centre.x() < 0 || centre.y() < 0
        || brushValue == 0.0f)
        return {};
    const int radius = mapBrushSize(brushValue, imageSize);
    const double d = radius + 1.0;
    // The margin grows with the logarithm of the radius, but is at least 1. Radius 125 gives d =
    // 126, margin 2, extent 128 and reach 130.
    const int extent = static_cast<int>(d + std::max(std::floor(std::log2(d)) - 4.0, 1.0));
    const int reach = extent + 2;
    const int left = std::max(centre.x() - reach, 0);
    const int top = std::max(centre.y() - reach, 0);
    // QRect's right and bottom are inclusive, hence the -1.
    const int right = std::min(centre.x() + reach, imageSize.width()) - 1;
    const int bottom = std::min(centre.y() + reach, imageSize.height()) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

float VMathUtils::calcDistanceSquared(const QPoint &first, const QPoint &second)
{
    const float dx = static_cast<float>(first.x() - second.x());
    const float dy = static_cast<float>(first.y() - second.y());
    return dx * dx + dy * dy;
}
