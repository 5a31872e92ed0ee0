#pragma once

#include <picfile/picfile_export.h>

#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <future>

namespace picfile {

struct ReadResult
{
    QVariantMap map; // the image map; without "image" when the read failed
    QString error;
    // Set on a read handed on before its metadata came, its "metadata" holding LibRaw's values:
    // the read once the metadata is known. The map keeps its "uid" and image, the metadata put in,
    // when nothing the image or its ISO speed depends on differs; otherwise it is a new map (new
    // "uid"), developed again where the pixels differ.
    std::function<ReadResult(const QVariantMap &metadata)> settle;
};

// Whether the metadata names the camera's make and model, as a lens correction needs.
bool namesCamera(const QVariantMap &metadata);

// Decodes a file into an image map with "image", "filepath", "metadata", "uid" (new each time),
// "applyCameraProfile", "developedRaw" (whether the file was developed as camera RAW, whatever its
// name), "fileStamp" (the file as its reading began, see fileStamp) and "fullSize". Raster images are turned upright by the metadata's EXIF
// orientation (the file's own when the metadata has none; a HEIF or AVIF file is turned by its
// container's own rotation alone). With applyLensCorrection, distortion and
// colour fringes of a camera RAW's camera and lens the metadata names are corrected where the lens
// database knows them. With a region (pixels of the upright image), "image" holds only the region's part
// inside the image, and a RAW file develops only what the region needs; "fullSize" stays the
// whole image's size.
PICFILE_EXPORT ReadResult readImage(const QString &path, const QVariantMap &metadata, bool applyCameraProfile,
                     bool applyLensCorrection = false, const QRect &region = QRect());
// The same with metadata still being read: the decode waits for it only where it needs it. With
// handOnEarly, a whole RAW frame developed before the metadata came is handed on with `settle`.
PICFILE_EXPORT ReadResult readImage(const QString &path, const std::shared_future<QVariantMap> &metadata,
                     bool applyCameraProfile, bool applyLensCorrection = false, const QRect &region = QRect(),
                     bool handOnEarly = false);

} // namespace picfile
