#pragma once

#include <pixbuffer/imagedata.h>
#include <pixbuffer/pixbuffer_export.h>

#include <QRectF>
#include <QVariantMap>

#include <memory>

// The image under "image" of an image map (the reader's image data, the engine's input and result);
// null when the map holds none.
inline std::shared_ptr<ImageData> imageOf(const QVariantMap &map)
{
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

// The map with its image cropped to `fractions` of the full image (an empty rectangle is the whole
// image). A record handed out is never changed, since the engine may be reading it: the crop is
// set on a new record sharing the pixels, under a new "uid", so that answers made for the old crop
// are told apart. The map itself when it holds no image or its image has that crop already.
PIXBUFFER_EXPORT QVariantMap croppedMap(const QVariantMap &map, const QRectF &fractions);
