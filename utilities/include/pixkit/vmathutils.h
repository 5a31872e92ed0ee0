#pragma once

#include <pixkit/pixkit_export.h>

#include <QPoint>
#include <QRect>
#include <QSize>

// Brush geometry on an image: brush size in pixels, the rectangle one stamp touches, distances.
class PIXKIT_EXPORT VMathUtils
{
public:
    VMathUtils() = delete;

    // Brush value 50 gives 1/32 of the longer image side, 100 four times that; values at or
    // below 0.5 give 0.
    static int mapBrushSize(float brushValue, const QSize &imageSize);
    // The image rectangle a stamp at centre reaches, clipped to the image; null when there is
    // no image, the centre is negative or the brush value is 0.
    static QRect getBounds(const QPoint &centre, float brushValue, const QSize &imageSize);
    static float calcDistanceSquared(const QPoint &first, const QPoint &second);
};
