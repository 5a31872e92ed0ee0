#pragma once

#include <QString>
#include <QVariantMap>

namespace picfile {

struct ReadResult
{
    QVariantMap map; // the image map; without "image" when the read failed
    QString error;
};

// Decodes a file into an image map with "image", "filepath", "metadata", "uid" (new each time),
// "applyCameraProfile" and "fullSize". Raster images are turned upright by the metadata's EXIF
// orientation (the file's own when the metadata has none).
ReadResult readImage(const QString &path, const QVariantMap &metadata, bool applyCameraProfile);

} // namespace picfile
