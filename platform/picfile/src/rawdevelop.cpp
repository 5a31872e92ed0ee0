#include "imagecodec.h"
#include "picfilelog.h"

#include <bayerline/vrawdata.h>
#include <metadata/vexiftoolmetadata.h>


#include <libraw/libraw.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace picfile {

namespace {

// Moves a black-level pattern of one or 2 x 2 cells (such as a DNG's BlackLevel per CFA position),
// which LibRaw keeps apart until its own processing, into the black level of each colour index.
void foldBlackPattern(libraw_colordata_t &color, uint32_t filters)
{
    const unsigned rows = color.cblack[4], cols = color.cblack[5];
    if (rows < 1 || rows > 2 || cols < 1 || cols > 2)
        return;
    int colour[4];
    int greens = 0, lastGreen = -1;
    for (int p = 0; p < 4; ++p) {
        colour[p] = int((filters >> (2 * p)) & 3);
        if (colour[p] == 1) {
            ++greens;
            lastGreen = p;
        }
    }
    if (greens > 1)
        colour[lastGreen] = 3; // the second green has its own level
    for (int p = 0; p < 4; ++p)
        color.cblack[colour[p]] += color.cblack[6 + (p / 2) % rows * cols + (p % 2) % cols];
    color.cblack[4] = color.cblack[5] = 0;
}

// Pixels developed around a region on each side, so that demosaicing at the region's edge sees
// the same neighbours as in the whole frame.
constexpr int kRegionContext = 8;

// A single-channel mosaic of square pixels with a 2 x 2 red-green-green-blue cell, which the
// pipeline develops; other sensors (X-Trans, four colours, demosaiced or monochrome data, a
// SuperCCD's diagonal layout, pixels LibRaw stretches) are LibRaw's.
bool isBayerMosaic(const libraw_data_t &data)
{
    const uint32_t filters = data.idata.filters;
    const uint32_t cell = filters & 0xff;
    const double aspect = data.sizes.pixel_aspect;
    if (!data.rawdata.raw_image || data.idata.colors != 3 || filters != cell * 0x01010101u || filters < 1000
        || data.rawdata.ioparams.fuji_width != 0 || aspect < 0.995 || aspect > 1.005)
        return false;
    QByteArray letters;
    for (int p = 0; p < 4; ++p)
        letters += data.idata.cdesc[(cell >> (2 * p)) & 3];
    std::sort(letters.begin(), letters.end());
    return letters == "BGGR";
}

// The sensor pixel that display pixel (u, v) of an EXIF orientation shows, for a sensor image of
// size.
QPoint sensorPoint(int orientation, QPoint display, cv::Size size)
{
    const int u = display.x(), v = display.y(), w = size.width, h = size.height;
    switch (orientation) {
    case 2: return {w - 1 - u, v};
    case 3: return {w - 1 - u, h - 1 - v};
    case 4: return {u, h - 1 - v};
    case 5: return {v, u};
    case 6: return {v, h - 1 - u};
    case 7: return {w - 1 - v, h - 1 - u};
    case 8: return {w - 1 - v, u};
    default: return {u, v};
    }
}

// The size of an image of that size after turning it by an EXIF orientation.
cv::Size orientedSize(cv::Size size, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? cv::Size(size.height, size.width) : size;
}

// The orientation that undoes another: turning by 90 degrees one way undoes the other way, the
// mirrorings and the half turn undo themselves.
int inverseOrientation(int orientation)
{
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

// The rectangle spanned by the mapped corners (QRect::normalized would shift mirrored corners).
template<typename Map>
QRect mapRect(const QRect &rect, Map map)
{
    const QPoint a = map(rect.topLeft());
    const QPoint b = map(rect.bottomRight());
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Develops only the mosaic cells under the region (display orientation) and a few pixels around
// it; the result is the part of the region inside the image, in display orientation.
cv::Mat developRegion(VRawData &data, const cv::Mat &mosaic, int orientation, const QRect &requested)
{
    const cv::Size sensor(mosaic.cols & ~1, mosaic.rows & ~1);
    const cv::Size display = orientedSize(sensor, orientation);
    const auto toSensor = [&](QPoint p) { return sensorPoint(orientation, p, sensor); };
    const auto toDisplay = [&](QPoint p) { return sensorPoint(inverseOrientation(orientation), p, display); };
    const QRect displayBounds(0, 0, display.width, display.height);
    const QRect region = requested & displayBounds;
    if (region.isEmpty())
        return {};

    const QRect grown = region.adjusted(-kRegionContext, -kRegionContext, kRegionContext, kRegionContext)
                        & displayBounds;
    const QRect wanted = mapRect(grown, toSensor);
    // Whole cells, so that the view keeps the frame's CFA phase.
    const int left = wanted.left() & ~1, top = wanted.top() & ~1;
    const int right = std::min((wanted.right() + 2) & ~1, sensor.width);
    const int bottom = std::min((wanted.bottom() + 2) & ~1, sensor.height);
    const QRect view(left, top, right - left, bottom - top);

    cv::Mat developed = data.bayer2rgb(mosaic(cv::Rect(left, top, view.width(), view.height())));
    if (developed.empty())
        return {};
    orient(developed, orientation);
    const QRect local = region.translated(-mapRect(view, toDisplay).topLeft());
    std::map<std::string, int> m = data.calculate_bayerROImargin(local);
    cv::Mat covering = developed(cv::Rect(2 * m["left"], 2 * m["top"], 2 * m["width"], 2 * m["height"]));
    return data.cropDemosaic_fromImageROI(local, covering).clone();
}

bool isReady(const PendingMetadata &metadata)
{
    return metadata.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The tags a frame's development reads and the ISO speed, as LibRaw's own parse gives them.
QVariantMap librawTags(const LibRaw &raw, const ParsedTags &parsed)
{
    const libraw_data_t &data = raw.imgdata;
    constexpr int kPhotometricCfa = 32803, kPhotometricLinearRaw = 34892;
    const bool linear = data.idata.dng_version != 0 && data.idata.filters == 0;
    QVariantMap tags{{QStringLiteral("EXIF:PhotometricInterpretation"), linear ? kPhotometricLinearRaw : kPhotometricCfa},
                     {QStringLiteral("EXIF:Orientation"), librawOrientation(raw, parsed)},
                     {QStringLiteral("EXIF:Make"), QString::fromLatin1(data.idata.make)},
                     {QStringLiteral("EXIF:Model"), QString::fromLatin1(data.idata.model)}};
    if (parsed.isoSpeed > 0)
        tags.insert(QStringLiteral("EXIF:ISO"), parsed.isoSpeed);
    return tags;
}

// The tags' orientation, none for a value outside 1-8; LibRaw's where they name none (a CRW keeps
// its turn in its own record).
int orientationOf(const VExifToolMetadata &tags, int librawOrientation)
{
    if (!tags.hasOrientation())
        return librawOrientation;
    const int orientation = tags.orientation();
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Whether two metadata maps choose the same camera profile and exposure for a frame, or none.
bool sameProfileChoice(const VRawData &a, const VExifToolMetadata &aTags, const VRawData &b,
                       const VExifToolMetadata &bTags)
{
    const bool linear = a.libbayerline().isLinearDng();
    const QString model = aTags.uniqueCameraModel();
    if (linear != b.libbayerline().isLinearDng() || model != bTags.uniqueCameraModel())
        return false;
    if (model.isEmpty() && !linear)
        return true; // no profile either way
    const QVariant exposure = aTags.baselineExposure(), otherExposure = bTags.baselineExposure();
    if (exposure.isValid() != otherExposure.isValid())
        return false;
    return exposure.isValid() ? exposure.toFloat() == otherExposure.toFloat() : aTags.iso() == bTags.iso();
}

// The camera values of LibRaw's record a development reads (VLibbayerline's), without the mosaic
// or anything else the record owns.
std::shared_ptr<const libraw_data_t> cameraValues(const libraw_data_t &record)
{
    auto values = std::make_shared<libraw_data_t>(); // zeroed
    values->idata = record.idata;
    values->idata.xmpdata = nullptr;
    values->idata.xmplen = 0;
    values->color = record.color;
    values->color.profile = nullptr;
    values->color.profile_length = 0;
    return values;
}

// A frame developed from LibRaw's values, kept until the metadata comes to compare.
struct DevelopedAhead
{
    std::shared_ptr<const libraw_data_t> values; // from cameraValues, a mosaic's black pattern folded
    std::unique_ptr<VRawData> data;
    VExifToolMetadata tags;
    bool applyCameraProfile = false;
    bool fromMosaic = true; // else LibRaw developed the frame, whatever the metadata says

    // The orientation aside. The development the metadata gives is logged; LibRaw's values were not.
    bool developsAlike(const QVariantMap &metadataMap) const
    {
        const VExifToolMetadata metadata{QMap<QString, QVariant>(metadataMap)};
        VRawData other(values.get(), metadata, true);
        if (fromMosaic) {
            other.parse(metadata);
            if (!other.developsAlike(*data))
                return false;
        } else if (orientationOf(metadata, tags.orientation()) != tags.orientation()) {
            return false; // LibRaw's turn stays: developed again, the frame is turned as with the tags at hand
        }
        return !applyCameraProfile || sameProfileChoice(*data, tags, other, metadata);
    }
};

// A frame LibRaw develops itself, whole, with the camera profile applied as to a Bayer frame's.
// Before the metadata is read, LibRaw's values (its camera values and own tags) choose the profile,
// for settleDevelopment to check.
DecodedImage developByLibraw(const QString &path, const std::shared_ptr<const libraw_data_t> &values,
                             const QVariantMap &ownTags, const PendingMetadata &metadataMap, bool applyCameraProfile)
{
    DecodedImage out = decodeRaw(path, applyCameraProfile);
    if (!out.ok() || !applyCameraProfile)
        return out;
    const bool ahead = !isReady(metadataMap);
    const VExifToolMetadata metadata{QMap<QString, QVariant>(ahead ? ownTags : metadataMap.get())};
    auto data = std::make_unique<VRawData>(values.get(), metadata, true);
    if (!data->applyCameraProfile(out.colour, metadata))
        qCInfo(lcPicfile) << "No camera profile applied to" << path;
    if (ahead) {
        out.aheadTags = ownTags;
        auto developed = std::make_shared<const DevelopedAhead>(
            DevelopedAhead{values, std::move(data), metadata, true, false});
        out.developsAlike = [developed](const QVariantMap &tags) { return developed->developsAlike(tags); };
    }
    return out;
}

} // namespace

DecodedImage developRaw(const QString &path, const PendingMetadata &metadataMap, bool applyCameraProfile,
                        const QRect &region)
{
    DecodedImage out;
    out.raw = true;
    auto raw = std::make_shared<LibRaw>();
    ParsedTags parsed;
    out.error = unpackRaw(*raw, path, &out.cameraFile, &parsed);
    if (!out.error.isEmpty())
        return out;
    if (!isBayerMosaic(raw->imgdata)) {
        qCInfo(lcPicfile) << "Not a Bayer mosaic, developed by LibRaw:" << path;
        const std::shared_ptr<const libraw_data_t> values = cameraValues(raw->imgdata);
        const QVariantMap ownTags = librawTags(*raw, parsed);
        raw.reset();
        return developByLibraw(path, values, ownTags, metadataMap, applyCameraProfile); // whatever the region
    }

    foldBlackPattern(raw->imgdata.color, raw->imgdata.idata.filters);
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    const cv::Mat frame(sizes.raw_height, sizes.raw_width, CV_16UC1, raw->imgdata.rawdata.raw_image,
                        sizes.raw_pitch);
    const cv::Rect visible(sizes.left_margin, sizes.top_margin, sizes.width, sizes.height);
    if ((visible & cv::Rect(0, 0, frame.cols, frame.rows)) != visible) {
        out.error = describe(path, QStringLiteral("the image area lies outside the RAW frame"));
        return out;
    }
    const cv::Mat mosaic = frame(visible);

    // While the metadata is still being read, the whole frame develops from LibRaw's values; the
    // metadata is compared once it comes (settleDevelopment).
    if (region.isEmpty() && !isReady(metadataMap)) {
        const VExifToolMetadata ownTags{librawTags(*raw, parsed)};
        auto ownData = std::make_unique<VRawData>(&raw->imgdata, ownTags, true);
        ownData->parse(ownTags, VRawData::Summary::Quiet);
        out.colour = ownData->bayer2rgb(mosaic);
        orient(out.colour, ownTags.orientation());
        if (out.colour.empty()) {
            out.error = describe(path, QStringLiteral("the RAW frame holds no pixels"));
            return out;
        }
        if (applyCameraProfile && !ownData->applyCameraProfile(out.colour, ownTags))
            qCInfo(lcPicfile) << "No camera profile applied to" << path;
        out.aheadTags = ownTags.metadata();
        // LibRaw's record, the mosaic with it, goes with this call.
        auto ahead = std::make_shared<const DevelopedAhead>(
            DevelopedAhead{cameraValues(raw->imgdata), std::move(ownData), ownTags, applyCameraProfile});
        out.developsAlike = [ahead](const QVariantMap &metadata) { return ahead->developsAlike(metadata); };
        return out;
    }
    const VExifToolMetadata metadata{QMap<QString, QVariant>(metadataMap.get())};
    VRawData data(&raw->imgdata, metadata, true);
    data.parse(metadata);
    const int orientation = orientationOf(metadata, librawOrientation(*raw, parsed));

    if (region.isEmpty()) {
        out.colour = data.bayer2rgb(mosaic);
        orient(out.colour, orientation);
    } else {
        const cv::Size even(mosaic.cols & ~1, mosaic.rows & ~1);
        out.fullSize = orientedSize(even, orientation);
        out.colour = developRegion(data, mosaic, orientation, region);
        if (out.colour.empty() && !even.empty()) {
            out.error = describe(path, QStringLiteral("the region lies outside the image"));
            return out;
        }
    }
    if (out.colour.empty()) {
        out.error = describe(path, QStringLiteral("the RAW frame holds no pixels"));
        return out;
    }
    if (applyCameraProfile && !data.applyCameraProfile(out.colour, metadata))
        qCInfo(lcPicfile) << "No camera profile applied to" << path;
    return out;
}

bool settleDevelopment(DecodedImage &decoded, const QString &path, const QVariantMap &metadata,
                       bool applyCameraProfile)
{
    if (!decoded.developsAlike)
        return true;
    if (!decoded.developsAlike(metadata)) {
        qCInfo(lcPicfile) << "The metadata develops the frame otherwise than LibRaw's values, developing again:" << path;
        decoded = developRaw(path, readyMetadata(metadata), applyCameraProfile);
        return false;
    }
    // The camera profile works pixel by pixel: turning after it is turning before it.
    const int turned = VExifToolMetadata(decoded.aheadTags).orientation();
    const int wanted = orientationOf(VExifToolMetadata(metadata), turned);
    if (turned != wanted) {
        qCInfo(lcPicfile) << "The metadata turns the frame otherwise than LibRaw:" << path;
        cv::Mat upright = decoded.colour.clone(); // the pixels handed on stay as they are
        orient(upright, inverseOrientation(turned));
        orient(upright, wanted);
        decoded.colour = upright;
    }
    decoded.developsAlike = nullptr;
    decoded.aheadTags.clear();
    return turned == wanted;
}

} // namespace picfile
