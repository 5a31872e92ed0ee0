#pragma once

#include <pixbuffer/pixbuffer_export.h>

#include <QString>

// The largest image the application takes in. Readers and the host bridge ask before they allocate
// pixels, so a file or host record that claims a huge size fails alone instead of exhausting memory.
namespace ImageLimits {

// Settings-store key of the limit, in megapixels (millions of pixels).
inline constexpr const char *kMaxMegapixelsKey = "maxImageMegapixels";
inline constexpr double kDefaultMaxMegapixels = 250.0;

// The limit in pixels: the setting when it holds a positive number, else the default.
PIXBUFFER_EXPORT qint64 maxPixels();

// Empty when an image of width x height pixels may be taken in; otherwise the reason it may not.
PIXBUFFER_EXPORT QString sizeRefusal(qint64 width, qint64 height);

} // namespace ImageLimits
