#pragma once

#include <QString>

#include <memory>

class ImageData;

namespace picfile {

// The long side a reduced copy keeps at least, so that it fills a window when fitted.
constexpr int kPreviewLongSide = 1024;

// A reduced, upright copy of a photo that decodes far quicker than the photo itself: a JPEG decoded
// at 1/2, 1/4 or 1/8 of its size by the JPEG decoder itself, or a RAW file's embedded preview.
// Null for other files, for photos too small to gain from it and for anything unreadable.
std::shared_ptr<ImageData> readReducedPreview(const QString &path);

} // namespace picfile
