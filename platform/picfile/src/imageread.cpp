/*
 * Turns a file into the image map: decodes it, corrects or turns the pixels, cuts the region and
 * packs the image with its profile, metadata and a new uid. The metadata may still be on its way
 * as a shared future; a whole RAW frame can then be returned early, with a closure that settles it
 * once the metadata is known. Lens correction is for RAW frames and turning for the others, and
 * the cut comes last because the region counts upright pixels. Errors travel in the decoded image
 * until imageMap makes them the result's.
 */
#include "imageread.h"
#include "filerange.h"
#include "imagecodec.h"
#include "picfilelog.h"

#include <metadata/vexiftoolmetadata.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/lenscorrection.h>

#include <QSize>
#include <QUuid>

#include <optional>

namespace picfile {

namespace {

// The metadata's EXIF orientation, else the file's own; a file its container turned keeps its own.
int orientationOf(const QVariantMap &metadata, const DecodedImage &decoded)
{
    bool ok = false;
    const int tagged = metadata.value(QStringLiteral("EXIF:Orientation")).toInt(&ok);
    // A tag of 6 wins over the file's own 1, while a missing tag or one such as 0 or 9 falls
    // through to the file's own value.
    if (ok && tagged >= 1 && tagged <= 8 && !decoded.turnedByContainer)
        return tagged;
    const int own = decoded.fileOrientation;
    return own >= 1 && own <= 8 ? own : 1;
}

// Corrects the image as the sensor recorded it, before it is turned upright.
void correctLens(DecodedImage &decoded, const QVariantMap &metadata)
{
    // Only the colour is warped below, so an alpha plane would no longer fit its edges.
    if (!decoded.alpha.empty()) {
        qCInfo(lcPicfile) << "No lens correction for images with transparency";
        return;
    }
    const QSize size(decoded.colour.cols, decoded.colour.rows);
    // Without a camera nothing is looked up, and the lens database need not be loaded.
    std::optional<LensCorrection> correction;
    if (namesCamera(metadata))
        correction.emplace(VExifToolMetadata(metadata), size);
    // Covers both metadata without a camera and a camera or lens that gave no correction.
    if (!correction || !correction->initialized()) {
        qCInfo(lcPicfile) << "No lens correction data for this camera and lens";
        return;
    }
    const QRect whole(QPoint(0, 0), size);
    correction->apply(decoded.colour, size, whole, whole);
}

// The part of the upright image inside the region.
void cutRegion(DecodedImage &decoded, const QString &path, const QRect &region)
{
    // Taken before the cut, which replaces colour with the smaller part.
    decoded.fullSize = decoded.colour.size();
    // In a 100x80 image, the region at (90, 70) of size 20x20 shrinks to 10x10; one wholly outside
    // becomes empty and is an error.
    const QRect inside = region & QRect(0, 0, decoded.colour.cols, decoded.colour.rows);
    if (inside.isEmpty()) {
        decoded.error = describe(path, QStringLiteral("the region lies outside the image"));
        return;
    }
    const cv::Rect rect(inside.x(), inside.y(), inside.width(), inside.height());
    // The clone gives the part its own memory; a mere view would keep the whole frame alive.
    decoded.colour = decoded.colour(rect).clone();
    if (!decoded.alpha.empty())
        decoded.alpha = decoded.alpha(rect).clone();
}

// The image map of a decoded file, or its error.
ReadResult imageMap(const QString &path, const DecodedImage &decoded, const QVariantMap &metadata,
                    bool applyCameraProfile)
{
    // These entries go in before the check, so a failed read still tells its path, metadata and
    // stamp; it just has no "image".
    ReadResult result;
    result.map.insert(QStringLiteral("filepath"), path);
    result.map.insert(QStringLiteral("uid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    result.map.insert(QStringLiteral("applyCameraProfile"), applyCameraProfile);
    result.map.insert(QStringLiteral("metadata"), metadata);
    result.map.insert(QStringLiteral("developedRaw"), decoded.raw);
    result.map.insert(QStringLiteral("fileStamp"), decoded.fileStamp);
    if (!decoded.ok()) {
        result.error = decoded.error.isEmpty()
                           ? QStringLiteral("Could not read file '%1'").arg(path)
                           : decoded.error;
        qCWarning(lcPicfile).noquote() << result.error;
        result.map.insert(QStringLiteral("fullSize"), QSize(0, 0));
        return result;
    }

    auto image = std::make_shared<ImageData>(decoded.colour, decoded.alpha);
    if (!decoded.iccProfile.isEmpty()) {
        const VColorSpace space = VColorSpace::fromIccProfile(decoded.iccProfile);
        // A profile that cannot be understood is passed over without failing the read.
        if (space.isValid())
            image->setColorSpace(space);
    }
    result.map.insert(QStringLiteral("image"), QVariant::fromValue(image));
    // Set only when a region was developed or cut; otherwise the image itself is the whole.
    const QSize fullSize = decoded.fullSize.empty()
                               ? image->fullSize()
                               : QSize(decoded.fullSize.width, decoded.fullSize.height);
    result.map.insert(QStringLiteral("fullSize"), fullSize);
    qCInfo(lcPicfile) << "Read" << path << image->fullSize() << "channels" << image->channels()
                      << "camera profile" << applyCameraProfile;
    return result;
}

// A RAW frame developed from LibRaw's values, its tags standing in for the metadata until it comes.
ReadResult handedOnEarly(const QString &path, DecodedImage decoded, bool applyCameraProfile)
{
    ReadResult early = imageMap(path, decoded, decoded.aheadTags, applyCameraProfile);
    const double isoSpeed = VExifToolMetadata(decoded.aheadTags).isoSpeed();
    // Captures the frame by value. Copies of a cv::Mat share their pixels, so the closure keeps
    // them alive without doubling the memory.
    early.settle = [path, decoded, applyCameraProfile, isoSpeed, map = early.map](const QVariantMap &metadata) {
        DecodedImage settled = decoded;
        // The pixels were turned or developed again, so a new map with a new uid is built around
        // them.
        if (!settleDevelopment(settled, path, metadata, applyCameraProfile))
            return imageMap(path, settled, metadata, applyCameraProfile);
        // Same pixels: the early map goes on with its uid and image, and the empty settle marks
        // the result as final.
        ReadResult result{map, {}, {}};
        result.map.insert(QStringLiteral("metadata"), metadata);
        // The pixels hold, but the ISO speed read from the metadata is part of what the uid stands
        // for: 125 where LibRaw gave 100 needs a new one.
        if (VExifToolMetadata(metadata).isoSpeed() != isoSpeed) {
            qCInfo(lcPicfile) << "The metadata gives another ISO speed than LibRaw's:" << path;
            result.map.insert(QStringLiteral("uid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        }
        return result;
    };
    return early;
}

} // namespace

bool namesCamera(const QVariantMap &metadata)
{
    // Names made of spaces alone count as missing, and one of the two is not enough.
    const VExifToolMetadata named(metadata);
    return !named.make().trimmed().isEmpty() && !named.model().trimmed().isEmpty();
}

ReadResult readImage(const QString &path, const QVariantMap &metadata, bool applyCameraProfile,
                     bool applyLensCorrection, const QRect &region)
{
    return readImage(path, readyMetadata(metadata), applyCameraProfile, applyLensCorrection, region);
}

ReadResult readImage(const QString &path, const PendingMetadata &pending, bool applyCameraProfile,
                     bool applyLensCorrection, const QRect &region, bool handOnEarly)
{
    DecodedImage decoded;
    try {
        // Lens correction needs the whole frame.
        const QRect rawRegion = applyLensCorrection ? QRect() : region;
        // Taken before decoding: a file rewritten meanwhile then carries the older stamp and shows
        // as changed. Taken afterwards, the new stamp would sit on old pixels.
        const QString stamp = fileStamp(path);
        decoded = decodeFile(path, pending, applyCameraProfile, rawRegion);
        decoded.fileStamp = stamp;
        // Returns without touching the future, so nothing waits here. Lens correction needs the
        // metadata's camera, and a region is not handed on early.
        if (handOnEarly && decoded.ok() && decoded.developsAlike && !applyLensCorrection && region.isEmpty())
            return handedOnEarly(path, std::move(decoded), applyCameraProfile);
        // Blocks until the metadata is there. The reference points into the shared state, which
        // `pending` keeps alive.
        const QVariantMap &metadata = pending.get();
        // The answer is not needed: the map below is built from the settled frame and the real
        // metadata in either case.
        settleDevelopment(decoded, path, metadata, applyCameraProfile);
        // A camera's own JPEG or TIFF is mostly corrected in the camera already.
        if (decoded.ok() && decoded.raw && applyLensCorrection)
            correctLens(decoded, metadata);
        // The RAW developer has already applied the orientation; a second turn would undo or
        // double it.
        if (decoded.ok() && !decoded.raw) {
            const int orientation = orientationOf(metadata, decoded);
            orient(decoded.colour, orientation);
            orient(decoded.alpha, orientation);
        }
        // A RAW region arrives already cut, with fullSize set. Cutting again would apply
        // whole-image coordinates to the small part: a 200x100 piece from (1000, 500) would be
        // found to lie outside itself.
        const bool regionDone = !decoded.fullSize.empty();
        if (decoded.ok() && !region.isEmpty() && !regionDone)
            cutRegion(decoded, path, region);
    } catch (const cv::Exception &e) {
        // Turns OpenCV's exceptions into the read's error text, so they end in a map without an
        // image.
        decoded.error = describe(path, QString::fromUtf8(e.what()));
    }
    return imageMap(path, decoded, pending.get(), applyCameraProfile);
}

} // namespace picfile
