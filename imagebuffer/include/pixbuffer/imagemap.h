#pragma once

#include <pixbuffer/imagedata.h>

#include <QVariantMap>

#include <memory>

// The image under "image" of an image map (the reader's image data, the engine's input and result);
// null when the map holds none.
inline std::shared_ptr<ImageData> imageOf(const QVariantMap &map)
{
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}
