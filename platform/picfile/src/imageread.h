#pragma once

#include <QRect>
#include <QString>
#include <QVariantMap>

#include <future>

namespace picfile {

struct ReadResult
{
    QVariantMap map; // the image map; without "image" when the read failed
    QString error;
};

// Whether the metadata names the camera's make and model, as a lens correction needs.
bool namesCamera(const QVariantMap &metadata);

// Decodes a file into an image map with "image", "filepath", "metadata", "uid" (new each time),
// "applyCameraProfile" and "fullSize". Raster images are turned upright by the metadata's EXIF
// orientation (the file's own when the metadata has none). With applyLensCorrection, distortion and
// colour fringes of the camera and lens the metadata names are corrected where the lens database
// knows them. With a region (pixels of the upright image), "image" holds only the region's part
// inside the image, and a RAW file develops only what the region needs; "fullSize" stays the
// whole image's size.
ReadResult readImage(const QString &path, const QVariantMap &metadata, bool applyCameraProfile,
                     bool applyLensCorrection = false, const QRect &region = QRect());
// The same with metadata still being read: the decode waits for it only where it needs it.
ReadResult readImage(const QString &path, const std::shared_future<QVariantMap> &metadata,
                     bool applyCameraProfile, bool applyLensCorrection = false, const QRect &region = QRect());

} // namespace picfile
