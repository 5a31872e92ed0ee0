/*
 * Answers questions about a photo (crop, camera, exposure, colour space, monochrome) from a map of
 * tag names to values. Most getters try a fixed list of keys in order of priority and return a
 * default when none is there, often with a log line. Crop origin and crop size walk separate
 * lists, while the user crop is kept as fractions of the image and its size depends on its origin.
 * The colour space is sought in the embedded profile, then in the maker notes, then in the
 * description and EXIF codes, and ends at sRGB. The methods share only the map and do not change
 * it.
 */
#include <metadata/vexiftoolmetadata.h>
#include "metadatalog.h"

#include <metadata/uniquecameramodel.h>

#include <QDebug>
#include <QRegularExpression>

#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {

using Map = QMap<QString, QVariant>;

// The value of the first listed key the map holds; presence alone decides.
const QVariant *firstPresent(const Map &map, std::initializer_list<const char *> keys)
{
    // The result points into the map, so the map must stay alive and unchanged while it is used. A
    // key with an empty value still wins: its text converts to 0 and the later keys are not tried.
    for (const char *key : keys) {
        const auto it = map.constFind(QLatin1String(key));
        if (it != map.constEnd())
            return &it.value();
    }
    return nullptr;
}

// Shared by orientation() and hasOrientation(), so that both look at the same tags.
const std::initializer_list<const char *> kOrientationKeys = {"EXIF:Orientation", "PanasonicRaw:Orientation"};

// The first positive number of a tag's value: a number, a list, or numbers in text separated by
// blanks or commas ("3200 3200", "100, 200"); 0 without one.
double firstSpeed(const QVariant &value)
{
    // An invalid value becomes empty text and leaves no parts, so absent tags can be passed in
    // directly and give 0.
    const QStringList parts = value.typeId() == QMetaType::QVariantList
                                  ? value.toStringList()
                                  : value.toString().split(QRegularExpression(QStringLiteral("[\\s,]+")),
                                                           Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const double speed = part.toDouble(&ok);
        // Words and zeros are skipped rather than ending the search: "0, 200" gives 200.
        if (ok && speed > 0)
            return speed;
    }
    return 0.0;
}

// Pentax maker notes keep the ISO speed as a code: third stops up from ISO 50 (codes 3 to 45), half
// stops up from ISO 50 (258 to 286), or the speed itself (some compacts); 0 for "auto".
double pentaxSpeed(int code)
{
    static constexpr int kThirdStops[] = {
        50, 64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000, 2500,
        3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600, 32000, 40000, 51200, 64000,
        80000, 102400, 128000, 160000, 204800, 256000, 320000, 409600, 512000, 640000, 819200};
    static constexpr int kHalfStops[] = {
        50, 70, 100, 140, 200, 280, 400, 560, 800, 1100, 1600, 2200, 3200, 4500, 6400, 9000, 12800,
        18000, 25600, 36000, 51200, 72000, 102400, 144000, 204800, 288000, 409600, 576000, 819200};
    constexpr int kFirstThird = 3, kFirstHalf = 258;
    // The upper bound follows from the table's length: 43 entries from code 3 end at 45. Code 6
    // has index 3 and gives ISO 100.
    if (code >= kFirstThird && code < kFirstThird + int(std::size(kThirdStops)))
        return kThirdStops[code - kFirstThird];
    // Same scheme with 29 entries, 258 to 286: code 260 has index 2 and gives ISO 100.
    if (code >= kFirstHalf && code < kFirstHalf + int(std::size(kHalfStops)))
        return kHalfStops[code - kFirstHalf];
    // Must come last, because 258 to 286 also lie within 50 to 3200 and are read as half-stop
    // codes. 400 is returned as 400, while 46 to 49 fit no range and give 0.
    return code >= 50 && code <= 3200 ? code : 0;
}

// Kyocera's RAW maker notes keep the ISO speed as a code: third stops up from ISO 25 (codes 7 to 19).
double kyoceraSpeed(int code)
{
    static constexpr int kThirdStops[] = {25, 32, 40, 50, 64, 80, 100, 125, 160, 200, 250, 320, 400};
    constexpr int kFirst = 7;
    // 13 entries from code 7 end at 19; code 13 has index 6 and gives ISO 100.
    return code >= kFirst && code < kFirst + int(std::size(kThirdStops)) ? kThirdStops[code - kFirst] : 0;
}

// The ISO speed of the maker notes' "ISO", which stands in the map for the EXIF one of the same
// name where the maker notes carry it too (only the first of a name is kept); 0 without one.
double makerNotesSpeed(const Map &map)
{
    const auto it = map.constFind(QStringLiteral("MakerNotes:ISO"));
    if (it == map.constEnd())
        return 0.0;
    // The makers that store codes must be sorted out before the general reading below, which would
    // take Pentax code 6 as ISO 6 instead of 100. The mere presence of the version tag selects the
    // table.
    if (map.contains(QStringLiteral("MakerNotes:PentaxVersion")))
        return pentaxSpeed(it->toInt());
    // A missing make is empty text, which does not match, so the value is then read as a plain
    // speed.
    if (map.value(QStringLiteral("MakerNotes:Make")).toString().startsWith(QLatin1String("KYOCERA"), Qt::CaseInsensitive))
        return kyoceraSpeed(it->toInt());
    return firstSpeed(*it);
}

bool hasAll(const Map &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (!map.contains(QLatin1String(key)))
            return false;
    }
    return true;
}

// An absent key gives an invalid QVariant, which converts to 0, false or empty text.
QVariant value(const Map &map, const char *key)
{
    return map.value(QLatin1String(key));
}

bool isAlreadyApplied(const Map &map)
{
    // Both user crop getters ask this first and then report no crop. QVariant::toBool() takes text
    // as false when it is empty, "0" or "false", and as true otherwise.
    const auto it = map.constFind(QStringLiteral("XMP:AlreadyApplied"));
    return it != map.constEnd() && it.value().toBool();
}

} // namespace

VExifToolMetadata::VExifToolMetadata(QMap<QString, QVariant> metadata)
    : VMetadata(std::move(metadata))
{
}

// Copies only the tag map, so the tags of any VMetadata can be read again through the key rules of
// this class.
VExifToolMetadata::VExifToolMetadata(const VMetadata &other)
    : VMetadata(other.metadata())
{
}

QString VExifToolMetadata::uniqueCameraModel() const
{
    // Without the tag the second argument is empty text.
    return UniqueCameraModel::get(*this, getKey(QStringLiteral("EXIF:UniqueCameraModel")).toString());
}

// ---- Default crop -------------------------------------------------------------------------------

QPoint VExifToolMetadata::cropOrigin() const
{
    // The first source that fits returns at once, so the order of the blocks is the priority. (-1,
    // -1) is no position but marks a crop from the centre, as the Sony log line below says; (0, 0)
    // is the answer when nothing usable is found.
    const Map map = metadata();

    if (map.contains(QStringLiteral("MakerNotes:CropArea"))) {
        const QList<int> area = toIntList(value(map, "MakerNotes:CropArea").toString());
        // One text holds the origin and the size: "8 12 6000 4000" gives (8, 12) here and 6000 x
        // 4000 in cropSize(). Any other count of numbers falls through to the next source.
        if (area.size() == 4) {
            qCInfo(lcMetadata) << "Using MakerNotes crop area for crop origin";
            return QPoint(area.at(0), area.at(1));
        }
    }

    if (hasAll(map, {"MakerNotes:CroppedImageTop", "MakerNotes:CroppedImageLeft"})) {
        qCInfo(lcMetadata) << "Using makernotes cropped top/left for crop origin";
        // QPoint takes x first, so left goes before top although the keys are checked the other
        // way round.
        return QPoint(value(map, "MakerNotes:CroppedImageLeft").toInt(),
                      value(map, "MakerNotes:CroppedImageTop").toInt());
    }

    if (hasAll(map, {"MakerNotes:CropTop", "MakerNotes:CropLeft"})) {
        qCInfo(lcMetadata) << "Using makernotes crop top/left for crop origin";
        const QString topText = value(map, "MakerNotes:CropTop").toString();
        const QString leftText = value(map, "MakerNotes:CropLeft").toString();
        const QList<int> top = toIntList(topText);
        const QList<int> left = toIntList(leftText);
        // Each tag holds two numbers, of which the first is used: top "20 20" and left "12 12"
        // give (12, 20). Any other count ends the search with (0, 0), and the EXIF tags below are
        // not tried.
        if (top.size() == 2 && left.size() == 2)
            return QPoint(left.at(0), top.at(0));
        qCCritical(lcMetadata) << "Could not decode CropTop/CropLeft values for crop origin" << topText << leftText;
        return QPoint(0, 0);
    }

    if (map.contains(QStringLiteral("EXIF:DefaultCropOrigin"))) {
        const QList<int> origin = toIntList(value(map, "EXIF:DefaultCropOrigin").toString());
        // Once this tag is present it settles the answer: extra numbers are ignored, and fewer
        // than two give (0, 0) instead of moving on to the next source.
        if (origin.size() > 2) {
            qCWarning(lcMetadata) << "Too many points in crop origin data, only taking first two";
        } else if (origin.size() < 2) {
            qCWarning(lcMetadata) << "Too few points in crop origin data";
            return QPoint(0, 0);
        }
        return QPoint(origin.at(0), origin.at(1));
    }

    if (hasAll(map, {"EXIF:CropTop", "EXIF:CropLeft"})) {
        qCInfo(lcMetadata) << "Using crop top/left for crop origin";
        return QPoint(value(map, "EXIF:CropLeft").toInt(), value(map, "EXIF:CropTop").toInt());
    }

    // Only the presence of the tag counts; its numbers are not read.
    if (map.contains(QStringLiteral("RAF:RawImageCropTopLeft"))) {
        qCInfo(lcMetadata) << "Using RAF Crop Top Left for crop origin";
        return QPoint(-1, -1);
    }

    // Reached only when no source above gave an origin, so a Sony file with EXIF crop tags uses
    // those instead.
    if (hasAll(map, {"MakerNotes:SonyImageWidth", "MakerNotes:SonyImageHeight"})) {
        qCInfo(lcMetadata) << "No crop origin found for Sony makernotes, cropping from center";
        return QPoint(-1, -1);
    }

    qCWarning(lcMetadata) << "No default crop origin found in EXIF data";
    return QPoint(0, 0);
}

QSize VExifToolMetadata::cropSize() const
{
    // The order of sources is not that of cropOrigin(), so the two answers can come from different
    // tags. Check both lists when adding a source to one of them. (0, 0) means that no size was
    // found.
    const Map map = metadata();

    if (map.contains(QStringLiteral("MakerNotes:CropArea"))) {
        const QList<int> area = toIntList(value(map, "MakerNotes:CropArea").toString());
        // The same test as in cropOrigin(), so this tag serves both getters or neither.
        if (area.size() == 4) {
            qCInfo(lcMetadata) << "Using MakerNotes crop area for crop size";
            return QSize(area.at(2), area.at(3));
        }
    }

    if (hasAll(map, {"MakerNotes:CroppedImageWidth", "MakerNotes:CroppedImageHeight"})) {
        qCInfo(lcMetadata) << "Using MakerNotes crop width and height for crop size";
        return QSize(value(map, "MakerNotes:CroppedImageWidth").toInt(),
                     value(map, "MakerNotes:CroppedImageHeight").toInt());
    }

    if (map.contains(QStringLiteral("EXIF:DefaultCropSize"))) {
        const QList<int> size = toIntList(value(map, "EXIF:DefaultCropSize").toString());
        if (size.size() > 2) {
            qCWarning(lcMetadata) << "Too many points in crop size data, only taking first two";
        } else if (size.size() < 2) {
            qCWarning(lcMetadata) << "Too few points in crop size data";
            return QSize(0, 0);
        }
        QSize answer(size.at(0), size.at(1));
        // EXIF orientations 5 to 8 include a quarter turn, which swaps the sides: "6000 4000" with
        // orientation 6 gives 4000 x 6000. Without an orientation tag the value is 0 and the size
        // stays as stored.
        if (orientation() > 4)
            answer.transpose();
        return answer;
    }

    if (hasAll(map, {"MakerNotes:PanasonicImageWidth", "MakerNotes:PanasonicImageHeight"})) {
        qCInfo(lcMetadata) << "Using Panasonic Image Width and Height for crop size";
        return QSize(value(map, "MakerNotes:PanasonicImageWidth").toInt(),
                     value(map, "MakerNotes:PanasonicImageHeight").toInt());
    }

    // All four tags must be present, yet the answer comes from the EXIF pair; the Sony pair only
    // goes into the log line. The sides are swapped for orientations above 4, as with the default
    // crop size.
    if (hasAll(map, {"MakerNotes:SonyImageWidth", "MakerNotes:SonyImageHeight", "EXIF:ExifImageWidth",
                     "EXIF:ExifImageHeight"})) {
        QSize answer(value(map, "EXIF:ExifImageWidth").toInt(), value(map, "EXIF:ExifImageHeight").toInt());
        if (orientation() > 4)
            answer.transpose();
        const QSize sony(value(map, "MakerNotes:SonyImageWidth").toInt(),
                         value(map, "MakerNotes:SonyImageHeight").toInt());
        qCInfo(lcMetadata) << "Using Sony Image Width and Height for crop size" << answer << "Sony:" << sony;
        return answer;
    }

    if (hasAll(map, {"EXIF:CropBottom", "EXIF:CropRight"})) {
        qCInfo(lcMetadata) << "Using crop bottom/right for crop size";
        return QSize(value(map, "EXIF:CropRight").toInt(), value(map, "EXIF:CropBottom").toInt());
    }

    if (hasAll(map, {"MakerNotes:CropHeight", "MakerNotes:CropWidth"})) {
        qCInfo(lcMetadata) << "Using makernotes crop width/height for crop size";
        return QSize(value(map, "MakerNotes:CropWidth").toInt(), value(map, "MakerNotes:CropHeight").toInt());
    }

    if (map.contains(QStringLiteral("RAF:RawImageCroppedSize"))) {
        const QVariant stored = value(map, "RAF:RawImageCroppedSize");
        const QList<int> size = toIntList(stored.toString());
        // Any other count is logged and falls through to the (0, 0) at the end.
        if (size.size() == 2)
            return QSize(size.at(0), size.at(1));
        qCWarning(lcMetadata) << "Invalid RAF crop size data:" << size << stored;
    }

    qCWarning(lcMetadata) << "No default crop size found in EXIF data";
    return QSize(0, 0);
}

// ---- User crop ----------------------------------------------------------------------------------

bool VExifToolMetadata::hasUserCrop() const
{
    // Both sides must be positive. An absent or already applied crop has size 0 x 0, and a right
    // edge at or before the left one gives a width of zero or less, which also counts as no crop.
    const QSizeF size = userCropSize();
    return size.width() > 0 && size.height() > 0;
}

QPointF VExifToolMetadata::userCropOrigin() const
{
    const Map map = metadata();
    // The answer is in fractions of the image. (0, 0) serves both for "no crop" and for a crop
    // that starts in the corner, so hasUserCrop() has to tell them apart.
    if (isAlreadyApplied(map))
        return QPointF(0.0, 0.0);
    if (!hasAll(map, {"XMP:CropTop", "XMP:CropLeft"}))
        return QPointF(0.0, 0.0);

    qCInfo(lcMetadata) << "Using XMP crop data for crop origin";
    float top = value(map, "XMP:CropTop").toFloat();
    float left = value(map, "XMP:CropLeft").toFloat();
    // One value above 1 makes both count as pixels. In a 6000 x 4000 image, top 400 and left 600
    // become 400 / 4000 = 0.1 and 600 / 6000 = 0.1.
    if (top > 1.0f || left > 1.0f) {
        qCWarning(lcMetadata) << "XMP crop origin values aren't between 0 - 1. Dividing by image dimensions.";
        top /= float(imageHeight());
        left /= float(imageWidth());
        // A zero dimension gives no finite fraction: treated like a value still out of range.
        if (top > 1.0f || left > 1.0f || !std::isfinite(top) || !std::isfinite(left)) {
            qCCritical(lcMetadata) << "XMP crop origin still not between 0 - 1 after dividing by dimensions ("
                        << imageSize() << "). Ignoring XMP crop origin.";
            return QPointF(0.0, 0.0);
        }
    }
    return QPointF(double(left), double(top));
}

QSizeF VExifToolMetadata::userCropSize() const
{
    const Map map = metadata();
    if (isAlreadyApplied(map))
        return QSizeF(0.0, 0.0);
    if (!hasAll(map, {"XMP:CropBottom", "XMP:CropRight"}))
        return QSizeF(0.0, 0.0);

    qCInfo(lcMetadata) << "Using XMP crop data for crop size";
    float bottom = value(map, "XMP:CropBottom").toFloat();
    float right = value(map, "XMP:CropRight").toFloat();
    // An angle only brings a warning; the size is worked out as for an upright crop.
    if (map.contains(QStringLiteral("XMP:CropAngle"))) {
        const float angle = value(map, "XMP:CropAngle").toFloat();
        if (angle != 0.0f)
            qCWarning(lcMetadata) << "XMP crop angle is non-zero, but we don't handle this:" << angle;
    }

    // Scales itself to fractions where needed. The edges below get the same treatment, so that the
    // subtraction at the end has both in one unit.
    const QPointF origin = userCropOrigin();
    if (bottom > 1.0f || right > 1.0f) {
        qCWarning(lcMetadata) << "XMP crop size values aren't between 0 - 1. Dividing by image dimensions.";
        bottom /= float(imageHeight());
        right /= float(imageWidth());
        // The finiteness test is needed besides the range test: a right edge of 0 with a width of
        // 0 gives 0 / 0, and NaN is never greater than 1.
        if (bottom > 1.0f || right > 1.0f || !std::isfinite(bottom) || !std::isfinite(right)) {
            qCCritical(lcMetadata) << "XMP crop size still not between 0 - 1 after dividing by dimensions ("
                        << imageSize() << ")";
            return QSizeF(0.0, 0.0);
        }
    }
    // The tags hold the far edges, not lengths: left 0.1 and right 0.9 give a width of 0.8.
    return QSizeF(double(right) - origin.x(), double(bottom) - origin.y());
}

// ---- Camera and exposure ------------------------------------------------------------------------

int VExifToolMetadata::orientation() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, kOrientationKeys))
        return v->toInt();
    // 0 lies outside the EXIF range of 1 to 8, so it cannot be mistaken for a real orientation.
    // The crop code relies on it not being above 4.
    qCWarning(lcMetadata) << "No orientation tag found in EXIF data";
    return 0;
}

bool VExifToolMetadata::hasOrientation() const
{
    // Goes by presence and logs nothing, so a caller can avoid the warning of orientation(). A
    // stored 0 counts as present.
    return firstPresent(metadata(), kOrientationKeys) != nullptr;
}

int VExifToolMetadata::iso() const
{
    const Map map = metadata();
    // The composite value comes first here, whereas isoSpeed() keeps it for last. Presence
    // decides: a Composite:ISO without a number gives 0, and neither EXIF:ISO nor the maker notes
    // are tried.
    if (const QVariant *v = firstPresent(map, {"Composite:ISO", "EXIF:ISO"}))
        return qRound(firstSpeed(*v));
    if (const double speed = makerNotesSpeed(map); speed > 0)
        return qRound(speed);
    qCWarning(lcMetadata) << "No ISO value found in file";
    return 0;
}

double VExifToolMetadata::isoSpeed() const
{
    const Map map = metadata();
    // Here the value decides, not presence: with EXIF:ISO "0" and EXIF:ISOSpeedRatings "3200 3200"
    // the answer is 3200. An absent key reads as 0 and is passed over in the same way.
    for (const char *key : {"EXIF:ISO", "ISO", "EXIF:ISOSpeedRatings"}) {
        if (const double speed = firstSpeed(map.value(QLatin1String(key))); speed > 0)
            return speed;
    }
    if (const double speed = makerNotesSpeed(map); speed > 0)
        return speed;
    // Last source, not rounded and without a log line; 0 means that no speed was found.
    return firstSpeed(map.value(QStringLiteral("Composite:ISO")));
}

int VExifToolMetadata::imageWidth() const
{
    const Map map = metadata();
    // Lists its sources in the same order as imageHeight(). Keep the two in step, or width and
    // height could come from different tags of one file.
    if (const QVariant *v = firstPresent(
            map, {"EXIF:SensorWidth", "File:ImageWidth", "EXIF:ImageWidth", "EXIF:ExifImageWidth"}))
        return v->toInt();
    qCWarning(lcMetadata) << "No suitable image width tag found in metadata";
    return 0;
}

int VExifToolMetadata::imageHeight() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(
            map, {"EXIF:SensorHeight", "File:ImageHeight", "EXIF:ImageHeight", "EXIF:ExifImageHeight"}))
        return v->toInt();
    qCWarning(lcMetadata) << "No suitable image height tag found in metadata";
    return 0;
}

QString VExifToolMetadata::make() const
{
    const Map map = metadata();
    // Presence decides, so an empty EXIF:Make hides the one in the maker notes. The model and lens
    // getters work the same way.
    if (const QVariant *v = firstPresent(map, {"EXIF:Make", "MakerNotes:Make"}))
        return v->toString();
    qCCritical(lcMetadata) << "No Make found in metadata";
    return QStringLiteral("");
}

QString VExifToolMetadata::model() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:Model", "MakerNotes:Model"}))
        return v->toString();
    qCCritical(lcMetadata) << "No Model found in metadata";
    return QStringLiteral("");
}

QVariant VExifToolMetadata::baselineExposure() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:BaselineExposure"}))
        return *v;
    // An invalid QVariant tells "no such tag" apart from a stored exposure of 0, which a plain
    // number could not.
    return QVariant();
}

QString VExifToolMetadata::lensMake() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:LensMake", "MakerNotes:LensMake"}))
        return v->toString();
    qCCritical(lcMetadata) << "No Lens Make found in metadata";
    return QStringLiteral("");
}

QString VExifToolMetadata::lensModel() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:LensModel", "MakerNotes:LensModel"}))
        return v->toString();
    qCCritical(lcMetadata) << "No Lens Model found in metadata";
    return QStringLiteral("");
}

float VExifToolMetadata::focalLength() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:FocalLength", "Composite:FocalLength35efl"}))
        return v->toFloat();
    // 0 stands for unknown; neither this getter nor aperture() logs the absence.
    return 0.0f;
}

float VExifToolMetadata::aperture() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"EXIF:FNumber", "Composite:Aperture"}))
        return v->toFloat();
    return 0.0f;
}

int VExifToolMetadata::bitDepth() const
{
    const Map map = metadata();
    if (const QVariant *v = firstPresent(map, {"PNG:BitDepth"}))
        return v->toInt();
    qCWarning(lcMetadata) << "Could not get bit depth from EXIF";
    // Only the PNG tag is read, so maps without it are taken as 16 bits.
    return 16;
}

// ---- Colour space and monochrome ----------------------------------------------------------------

VColorSpace VExifToolMetadata::colorSpace() const
{
    const Map map = metadata();

    if (map.contains(QStringLiteral("ICC_Profile:ICC_Profile"))) {
        const VColorSpace embedded = colorSpaceEmbedded();
        // A profile that cannot be read does not end the search; the maker notes and the
        // description still get their turn.
        if (embedded.isValid()) {
            qCInfo(lcMetadata) << "Using embedded color profile: " << embedded;
            return embedded;
        }
    }

    if (map.contains(QStringLiteral("MakerNotes:ColorSpace"))) {
        // Lower case is required: colorFromMakernotes() compares with lower-case names and case
        // matters there, so "Canon" as stored would match no maker.
        const QString make = value(map, "EXIF:Make").toString().toLower();
        const QString model = value(map, "EXIF:Model").toString().toLower();
        const int code = value(map, "MakerNotes:ColorSpace").toInt();
        qCInfo(lcMetadata) << "Contains colorspace inside makernotes:" << make << model << code;
        const VColorSpace fromMakernotes = colorFromMakernotes(make, model, code);
        // An unknown maker or code gives an invalid space, which leads on to the description.
        if (fromMakernotes.isValid())
            return fromMakernotes;
    }

    // Ends at sRGB when nothing else fits, so the caller gets a named space in any case.
    const VColorSpace described = colorSpaceFromDescription();
    qCInfo(lcMetadata) << "Using generated color profile from description: " << described;
    return described;
}

VColorSpace VExifToolMetadata::colorSpaceEmbedded() const
{
    QByteArray bytes = metadata().value(QStringLiteral("ICC_Profile:ICC_Profile")).toByteArray();
    // The tag holds either the raw profile or "base64:" followed by its encoded text. Raw bytes go
    // on untouched, and an absent tag gives empty bytes and so an invalid space.
    if (bytes.startsWith("base64"))
        bytes = base64Decode(bytes);
    return VColorSpace::fromIccProfile(bytes);
}

namespace {

struct MakerColorCode
{
    int code;
    VColorSpace::NamedColorSpace space;
};

// The colour space codes each maker writes into its maker notes.
struct MakerColorCodes
{
    const char *maker;
    // Expects the make in lower case.
    bool (*matches)(const QString &make);
    // An initializer_list only refers to its array. That array lives as long as kMakerColorCodes
    // because the table is initialised in place from braces; a list assigned later from a
    // temporary would dangle.
    std::initializer_list<MakerColorCode> codes;
};

// The same number differs between makers: 1 is sRGB for Canon, Nikon and Sony but Adobe RGB for
// Olympus and Samsung. The make therefore has to be matched before the code is looked up. Canon
// must match as a whole, most others as part of the text.
const MakerColorCodes kMakerColorCodes[] = {
    {"Canon", [](const QString &make) { return make == QLatin1String("canon"); },
     {{1, VColorSpace::SRgb}, {2, VColorSpace::AdobeRgb}}},
    {"Olympus",
     [](const QString &make) {
         return make.contains(QLatin1String("olympus")) || make == QLatin1String("om digital solutions");
     },
     {{0, VColorSpace::SRgb}, {1, VColorSpace::AdobeRgb}, {2, VColorSpace::ProPhotoRgb}}},
    {"Nikon", [](const QString &make) { return make.contains(QLatin1String("nikon")); },
     {{1, VColorSpace::SRgb}, {2, VColorSpace::AdobeRgb}}},
    {"Sony", [](const QString &make) { return make.contains(QLatin1String("sony")); },
     {{1, VColorSpace::SRgb}, {2, VColorSpace::AdobeRgb}}},
    {"Samsung", [](const QString &make) { return make.contains(QLatin1String("samsung")); },
     {{0, VColorSpace::SRgb}, {1, VColorSpace::AdobeRgb}}},
};

constexpr int kCanonUncalibrated = 65535;

} // namespace

VColorSpace VExifToolMetadata::colorFromMakernotes(const QString &make, const QString &model, int value) const
{
    // Handled ahead of the table because it needs its own warning along with the sRGB answer; as
    // an ordinary code it would come out invalid.
    if (make == QLatin1String("canon") && value == kCanonUncalibrated) {
        qCWarning(lcMetadata) << "Unhandled colorspace: Canon Uncalibrated. Defaulting to sRGB.";
        return VColorSpace(VColorSpace::SRgb);
    }
    for (const MakerColorCodes &maker : kMakerColorCodes) {
        if (!maker.matches(make))
            continue;
        for (const MakerColorCode &entry : maker.codes) {
            if (entry.code == value)
                return VColorSpace(entry.space);
        }
        // The loop goes on after this, so a known maker with an unknown code also gets the warning
        // below: Canon with code 3 logs both lines.
        qCWarning(lcMetadata) << "Unhandled colorspace:" << maker.maker << value;
    }
    qCWarning(lcMetadata) << "Unhandled colorspace maker:" << make << model << value;
    return VColorSpace();
}

VColorSpace VExifToolMetadata::colorSpaceFromDescription() const
{
    const Map map = metadata();

    if (map.contains(QStringLiteral("ICC_Profile:ProfileDescription"))) {
        const QString description = value(map, "ICC_Profile:ProfileDescription").toString();
        const QString lower = description.toLower();
        // The order settles texts that fit twice: "ADOBE's SRGB IEC copy" is sRGB. A text that
        // fits none is logged, and the EXIF codes are tried next.
        if (lower.contains(QLatin1String("srgb iec")))
            return VColorSpace(VColorSpace::SRgb);
        if (lower.contains(QLatin1String("adobe")))
            return VColorSpace(VColorSpace::AdobeRgb);
        if (lower.contains(QLatin1String("prophoto")))
            return VColorSpace(VColorSpace::ProPhotoRgb);
        qCWarning(lcMetadata) << "ICC Profile doesn't match sRGB, AdobeRGB, or ProPhoto:" << description;
    }

    if (map.contains(QStringLiteral("EXIF:ColorSpace"))) {
        const uint code = value(map, "EXIF:ColorSpace").toUInt();
        // Only 1 decides. Other values, such as 65535, are logged and leave the choice to the
        // preview's code.
        if (code == 1)
            return VColorSpace(VColorSpace::SRgb);
        qCWarning(lcMetadata) << "EXIF ColorSpace unknown value:" << code;
    }

    if (map.contains(QStringLiteral("EXIF:PreviewColorSpace"))) {
        const uint code = value(map, "EXIF:PreviewColorSpace").toUInt();
        // Code 1 has no case here and ends at the default, while isGrayscale() takes it as a sign
        // of monochrome.
        switch (code) {
        case 2:
            return VColorSpace(VColorSpace::SRgb);
        case 3:
            return VColorSpace(VColorSpace::AdobeRgb);
        case 4:
            return VColorSpace(VColorSpace::ProPhotoRgb);
        default:
            qCWarning(lcMetadata) << "EXIF previewColorSpace unknown value:" << code;
        }
    }

    qCWarning(lcMetadata) << "ICC Profile description not found, defaulting to sRGB.";
    return VColorSpace(VColorSpace::SRgb);
}

bool VExifToolMetadata::isGrayscale() const
{
    const Map map = metadata();
    // An absent key must give false before any conversion: it would read as 0, which is among the
    // accepted photometric codes, and files without that tag would all count as grey.
    auto intIn = [&map](const char *key, std::initializer_list<int> codes) {
        const auto it = map.constFind(QLatin1String(key));
        if (it == map.constEnd())
            return false;
        const int code = it.value().toInt();
        for (int c : codes) {
            if (code == c)
                return true;
        }
        return false;
    };

    // TIFF's two grey kinds: 0 with white as zero, 1 with black as zero. Other values do not rule
    // out monochrome, since a later rule can still hold.
    if (intIn("EXIF:PhotometricInterpretation", {0, 1}))
        return true;
    // The value may be text: "True" converts to true and "False" to false.
    if (map.contains(QStringLiteral("XMP:LookParametersConvertToGrayscale"))
        && value(map, "XMP:LookParametersConvertToGrayscale").toBool())
        return true;
    if (intIn("MakerNotes:PhotoStyle", {4, 11, 15}))
        return true;
    if (intIn("File:ColorComponents", {1}))
        return true;
    if (intIn("EXIF:PreviewColorSpace", {1}))
        return true;
    // The whole name must match, apart from case; a longer name containing these words does not
    // count.
    const auto profile = map.constFind(QStringLiteral("XMP:CameraProfile"));
    return profile != map.constEnd()
        && QString::compare(profile.value().toString(), QLatin1String("Camera Monochrome"), Qt::CaseInsensitive) == 0;
}
