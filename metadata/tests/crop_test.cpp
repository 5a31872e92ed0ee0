// Default crop (camera or converter declared) and user crop (stored by an editor in XMP).
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/vexiftoolmetadata.h>

#include <gtest/gtest.h>

namespace {

// Each logged line must start with the listed text, in order, and nothing else may be logged.
void expectLog(const MetadataLog &log, const QStringList &prefixes)
{
    // Taken once, so the count, the comparisons and the failure text all work on the same list.
    const QStringList texts = log.messages();
    // This must be an ASSERT: the loop below indexes prefixes by positions in texts, and a shorter
    // list would be read past its end. It leaves only this helper, so the calling test carries on
    // after a mismatch. An empty prefix list demands that nothing was logged.
    ASSERT_EQ(texts.size(), prefixes.size()) << texts.join(QLatin1Char('|'));
    // Comparing prefixes lets a row leave out a variable tail: "Invalid RAF crop size data:"
    // matches whatever follows the colon.
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(texts.at(i).startsWith(prefixes.at(i))) << texts.at(i) << " vs " << prefixes.at(i);
}

// Makes a string variant when used as a map value. The variant type matters to the rows: CropTop
// as "8 0" is read as a list, while CropTop as 8LL ends in a decoding message.
QString text(const char *value)
{
    return QString::fromUtf8(value);
}

// One tag map is asked for both origin and size, and each answer has its own expected log.
struct DefaultCropCase
{
    // Becomes the last part of the gtest name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char *name;
    QVariantMap map;
    // x is the left edge and y the top: CroppedImageTop 8 with CroppedImageLeft 12 is written {12,
    // 8}. {-1, -1} stands for a crop taken from the centre, {0, 0} for no origin found.
    QPoint origin;
    // When no size is found the expected value is {0, 0}, which is not equal to a
    // default-constructed QSize of (-1, -1).
    QSize size;
    // Prefixes in logging order; an empty list means cropOrigin() must stay silent, as for a
    // well-formed DNG origin.
    QStringList originLog;
    QStringList sizeLog;
};

// Many rows set tags of several sources at once to fix which one wins. With CropArea "24 16 6000",
// three numbers are not an area, so the search moves on to the CroppedImage tags and gives (12, 8)
// and 5000 x 3000. A CropTop of 8LL instead ends the search: the DefaultCropOrigin "1 2" in the
// same map is not used and the origin stays (0, 0). Origin and size are searched separately, so
// the Sony row without EXIF dimensions keeps the centre origin but takes its size from CropWidth
// and CropHeight.
const DefaultCropCase kDefaultCropCases[] = {
    {"makernote_crop_area", {{"MakerNotes:CropArea", text("24 16 6000 4000")}}, {24, 16}, {6000, 4000},
     {"Using MakerNotes crop area for crop origin"}, {"Using MakerNotes crop area for crop size"}},
    {"crop_area_of_three_gives_way",
     {{"MakerNotes:CropArea", text("24 16 6000")}, {"MakerNotes:CroppedImageTop", 8LL},
      {"MakerNotes:CroppedImageLeft", 12LL}, {"MakerNotes:CroppedImageWidth", 5000LL},
      {"MakerNotes:CroppedImageHeight", 3000LL}},
     {12, 8}, {5000, 3000},
     {"Using makernotes cropped top/left for crop origin"}, {"Using MakerNotes crop width and height for crop size"}},
    {"makernote_crop_top_left_lists",
     {{"MakerNotes:CropTop", text("8 0")}, {"MakerNotes:CropLeft", text("12 0")}}, {12, 8}, {0, 0},
     {"Using makernotes crop top/left for crop origin"}, {"No default crop size found in EXIF data"}},
    {"makernote_crop_top_single_number_ends_search",
     {{"MakerNotes:CropTop", 8LL}, {"MakerNotes:CropLeft", text("12 0")},
      {"EXIF:DefaultCropOrigin", text("1 2")}},
     {0, 0}, {0, 0},
     {"Using makernotes crop top/left for crop origin", "Could not decode CropTop/CropLeft values for crop origin"},
     {"No default crop size found in EXIF data"}},
    {"dng_default_crop", {{"EXIF:DefaultCropOrigin", text("12 8")}, {"EXIF:DefaultCropSize", text("6000 4000")},
                          {"EXIF:Orientation", 1LL}},
     {12, 8}, {6000, 4000}, {}, {}},
    {"dng_default_crop_too_many",
     {{"EXIF:DefaultCropOrigin", text("12 8 4")}, {"EXIF:DefaultCropSize", text("6000 4000 1")},
      {"EXIF:Orientation", 1LL}},
     {12, 8}, {6000, 4000},
     {"Too many points in crop origin data, only taking first two"},
     {"Too many points in crop size data, only taking first two"}},
    {"dng_default_crop_too_few",
     {{"EXIF:DefaultCropOrigin", text("12")}, {"EXIF:DefaultCropSize", text("")}, {"EXIF:CropTop", 10LL},
      {"EXIF:CropLeft", 20LL}},
     {0, 0}, {0, 0}, {"Too few points in crop origin data"}, {"Too few points in crop size data"}},
    {"dng_size_without_orientation", {{"EXIF:DefaultCropSize", text("6000 4000")}}, {0, 0}, {6000, 4000},
     {"No default crop origin found in EXIF data"}, {"No orientation tag found in EXIF data"}},
    {"dng_size_turned_by_orientation_6", {{"EXIF:DefaultCropSize", text("6000 4000")}, {"EXIF:Orientation", 6LL}},
     {0, 0}, {4000, 6000}, {"No default crop origin found in EXIF data"}, {}},
    {"dng_size_turned_by_orientation_8", {{"EXIF:DefaultCropSize", text("6000 4000")}, {"EXIF:Orientation", 8LL}},
     {0, 0}, {4000, 6000}, {"No default crop origin found in EXIF data"}, {}},
    {"dng_size_not_turned_by_orientation_3",
     {{"EXIF:DefaultCropSize", text("6000 4000")}, {"EXIF:Orientation", 3LL}}, {0, 0}, {6000, 4000},
     {"No default crop origin found in EXIF data"}, {}},
    {"raf_centre_sentinel",
     {{"RAF:RawImageCropTopLeft", text("4 12")}, {"RAF:RawImageCroppedSize", text("6000 4000")}}, {-1, -1},
     {6000, 4000}, {"Using RAF Crop Top Left for crop origin"}, {}},
    {"raf_invalid_size",
     {{"RAF:RawImageCroppedSize", text("6000")}}, {0, 0}, {0, 0}, {"No default crop origin found in EXIF data"},
     {"Invalid RAF crop size data:", "No default crop size found in EXIF data"}},
    {"sony_centre_crop_turned",
     {{"MakerNotes:SonyImageWidth", 6048LL}, {"MakerNotes:SonyImageHeight", 4024LL},
      {"EXIF:ExifImageWidth", 6000LL}, {"EXIF:ExifImageHeight", 4000LL}, {"EXIF:Orientation", 6LL}},
     {-1, -1}, {4000, 6000}, {"No crop origin found for Sony makernotes, cropping from center"},
     {"Using Sony Image Width and Height for crop size QSize(4000, 6000) Sony: QSize(6048, 4024)"}},
    {"sony_without_exif_size_falls_through",
     {{"MakerNotes:SonyImageWidth", 6048LL}, {"MakerNotes:SonyImageHeight", 4024LL},
      {"MakerNotes:CropWidth", 5000LL}, {"MakerNotes:CropHeight", 3000LL}},
     {-1, -1}, {5000, 3000}, {"No crop origin found for Sony makernotes, cropping from center"},
     {"Using makernotes crop width/height for crop size"}},
    {"exif_crop_edges_not_subtracted",
     {{"EXIF:CropTop", 10LL}, {"EXIF:CropLeft", 20LL}, {"EXIF:CropBottom", 3010LL}, {"EXIF:CropRight", 4020LL}},
     {20, 10}, {4020, 3010}, {"Using crop top/left for crop origin"}, {"Using crop bottom/right for crop size"}},
    {"panasonic_never_turned",
     {{"MakerNotes:PanasonicImageWidth", 5200LL}, {"MakerNotes:PanasonicImageHeight", 3900LL},
      {"EXIF:Orientation", 6LL}},
     {0, 0}, {5200, 3900}, {"No default crop origin found in EXIF data"},
     {"Using Panasonic Image Width and Height for crop size"}},
    {"empty_map", {}, {0, 0}, {0, 0}, {"No default crop origin found in EXIF data"},
     {"No default crop size found in EXIF data"}},
};

// Has no state of its own; it only ties the row type to the test, and gtest builds a new instance
// for each row.
class DefaultCrop : public ::testing::TestWithParam<DefaultCropCase>
{
};

TEST_P(DefaultCrop, FollowsTagPrecedence)
{
    const DefaultCropCase &c = GetParam();
    // Built before either recorder, so only messages from the two queries are compared.
    const VExifToolMetadata metadata(c.map);
    {
        // The block ends this recorder before the size is read, which keeps the origin's lines out
        // of sizeLog.
        MetadataLog log;
        EXPECT_EQ(metadata.cropOrigin(), c.origin);
        expectLog(log, c.originLog);
    }
    {
        MetadataLog log;
        EXPECT_EQ(metadata.cropSize(), c.size);
        expectLog(log, c.sizeLog);
    }
}

// The lambda replaces gtest's numeric suffixes with row names, so one row can be picked by filter,
// as in Cases/DefaultCrop.FollowsTagPrecedence/empty_map.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultCrop, ::testing::ValuesIn(kDefaultCropCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every orientation code: the quarter turns (5 to 8) swap the DNG and Sony sizes, never Panasonic's.
class CropSizeOrientation : public ::testing::TestWithParam<int>
{
};

TEST_P(CropSizeOrientation, SwapsOnlyForQuarterTurns)
{
    // Widened to qlonglong because that is how the metadata maps store whole numbers; passing the
    // int on would put another variant type in the map.
    const qlonglong code = GetParam();
    // Codes 0 to 4 keep 6000 x 4000, so the half turn of code 3 does not swap; code 6 gives 4000 x
    // 6000.
    const QSize turned = code > 4 ? QSize(4000, 6000) : QSize(6000, 4000);
    // Only sizes are checked in this test; the recorded lines are not compared.
    MetadataLog quiet;
    EXPECT_EQ(VExifToolMetadata({{"EXIF:DefaultCropSize", text("6000 4000")}, {"EXIF:Orientation", code}}).cropSize(),
              turned);
    // The expected size comes from the EXIF dimensions, not from the larger Sony 6048 x 4024, and
    // is then swapped like the DNG size.
    EXPECT_EQ(VExifToolMetadata({{"MakerNotes:SonyImageWidth", 6048LL}, {"MakerNotes:SonyImageHeight", 4024LL},
                                 {"EXIF:ExifImageWidth", 6000LL}, {"EXIF:ExifImageHeight", 4000LL},
                                 {"EXIF:Orientation", code}})
                  .cropSize(),
              turned);
    // Compared with a fixed size instead of turned, since this source must ignore the orientation
    // code.
    EXPECT_EQ(VExifToolMetadata({{"MakerNotes:PanasonicImageWidth", 6000LL},
                                 {"MakerNotes:PanasonicImageHeight", 4000LL}, {"EXIF:Orientation", code}})
                  .cropSize(),
              QSize(6000, 4000));
    // The last two numbers of CropArea are width and height, and they too stay as given for every
    // code.
    EXPECT_EQ(VExifToolMetadata({{"MakerNotes:CropArea", text("0 0 6000 4000")}, {"EXIF:Orientation", code}})
                  .cropSize(),
              QSize(6000, 4000));
}

// Range leaves out its end, so this runs codes 0 to 8: the eight EXIF orientations plus 0, which
// is not one of them.
INSTANTIATE_TEST_SUITE_P(Codes, CropSizeOrientation, ::testing::Range(0, 9));

// ---- User crop ----------------------------------------------------------------------------------

const QVariantMap kFractionCrop = {
    {"XMP:CropTop", 0.1}, {"XMP:CropLeft", 0.2}, {"XMP:CropBottom", 0.9}, {"XMP:CropRight", 0.8}};

// Takes the base map by value, so the shared constant is left unchanged. A key present in both
// maps ends up with the value from more.
QVariantMap with(QVariantMap map, const QVariantMap &more)
{
    map.insert(more);
    return map;
}

// Expected values are fractions of the image, whether the tags hold fractions or pixels.
struct UserCropCase
{
    const char *name;
    QVariantMap map;
    QPointF origin;
    // Far edges less the origin: for kFractionCrop the width is 0.8 - 0.2 = 0.6 and the height 0.9
    // - 0.1 = 0.8.
    QSizeF size;
    // Kept apart from size because a non-zero size is not enough: the negative_width row has size
    // (-0.2, 0.8) and still counts as no crop.
    bool hasCrop;
};

// Rows copy kFractionCrop during static initialisation, so that map must stay defined above this
// table. In the pixel row, top 400 / 4000 and left 600 / 6000 give 0.1, bottom 3600 / 4000 and
// right 5400 / 6000 give 0.9, hence a size of 0.8 x 0.8. An edge of exactly 1 is still a fraction
// and is not divided.
const UserCropCase kUserCropCases[] = {
    {"fractions", kFractionCrop, {0.2, 0.1}, {0.6, 0.8}, true},
    {"already_applied", with(kFractionCrop, {{"XMP:AlreadyApplied", text("True")}}), {0, 0}, {0, 0}, false},
    {"not_yet_applied", with(kFractionCrop, {{"XMP:AlreadyApplied", text("False")}}), {0.2, 0.1}, {0.6, 0.8}, true},
    {"pixels_divided_by_dimensions",
     {{"XMP:CropTop", 400LL}, {"XMP:CropLeft", 600LL}, {"XMP:CropBottom", 3600LL}, {"XMP:CropRight", 5400LL},
      {"File:ImageWidth", 6000LL}, {"File:ImageHeight", 4000LL}},
     {0.1, 0.1}, {0.8, 0.8}, true},
    {"pixels_out_of_image",
     {{"XMP:CropTop", 5000LL}, {"XMP:CropLeft", 100LL}, {"File:ImageWidth", 6000LL}, {"File:ImageHeight", 4000LL}},
     {0, 0}, {0, 0}, false},
    {"edges_without_origin", {{"XMP:CropBottom", 0.9}, {"XMP:CropRight", 0.8}}, {0, 0}, {0.8, 0.9}, true},
    {"angle_ignored", with(kFractionCrop, {{"XMP:CropAngle", 2.5}}), {0.2, 0.1}, {0.6, 0.8}, true},
    {"negative_width", {{"XMP:CropTop", 0.1}, {"XMP:CropLeft", 0.5}, {"XMP:CropBottom", 0.9}, {"XMP:CropRight", 0.3}},
     {0.5, 0.1}, {-0.2, 0.8}, false},
    {"edge_of_one_is_a_fraction", {{"XMP:CropTop", 0.0}, {"XMP:CropLeft", 0.0}, {"XMP:CropBottom", 1LL},
                                   {"XMP:CropRight", 1LL}},
     {0, 0}, {1, 1}, true},
    {"pixels_on_zero_sized_image", {{"XMP:CropBottom", 3000LL}, {"XMP:CropRight", 4000LL}}, {0, 0}, {0, 0}, false},
    // 0 / 0 is no fraction: the origin is ignored rather than passed on as NaN.
    {"zero_over_zero_height",
     {{"XMP:CropTop", 0LL}, {"XMP:CropLeft", 3000LL}, {"XMP:CropBottom", 0.5}, {"XMP:CropRight", 0.75},
      {"File:ImageWidth", 6000LL}, {"File:ImageHeight", 0LL}},
     {0, 0}, {0.75, 0.5}, true},
    {"no_crop_tags", {{"EXIF:Make", text("Canon")}}, {0, 0}, {0, 0}, false},
};

class UserCrop : public ::testing::TestWithParam<UserCropCase>
{
};

TEST_P(UserCrop, ReadsEdgesAsFractions)
{
    const UserCropCase &c = GetParam();
    const VExifToolMetadata metadata(c.map);
    const QPointF origin = metadata.userCropOrigin();
    // The size depends on the origin, so a rejected origin changes it too: in
    // zero_over_zero_height nothing is subtracted and the edges 0.75 and 0.5 come back as the
    // size.
    const QSizeF size = metadata.userCropSize();
    // A tolerance is needed because the subtraction is done in binary floating point, where 0.8 -
    // 0.2 is not exactly 0.6.
    EXPECT_NEAR(origin.x(), c.origin.x(), 1e-6);
    EXPECT_NEAR(origin.y(), c.origin.y(), 1e-6);
    EXPECT_NEAR(size.width(), c.size.width(), 1e-6);
    EXPECT_NEAR(size.height(), c.size.height(), 1e-6);
    EXPECT_EQ(metadata.hasUserCrop(), c.hasCrop);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserCrop, ::testing::ValuesIn(kUserCropCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UserCropLog, SilentWithoutUsableCropTags)
{
    // Covers two ways to have no usable crop: tags marked as already applied, and no tags at all.
    for (const QVariantMap &map : {with(kFractionCrop, {{"XMP:AlreadyApplied", text("True")}}), QVariantMap{}}) {
        const VExifToolMetadata metadata(map);
        MetadataLog log;
        // The return values are dropped on purpose; the three calls are made for what they might
        // log.
        metadata.hasUserCrop();
        metadata.userCropOrigin();
        metadata.userCropSize();
        EXPECT_TRUE(log.entries().isEmpty()) << log.messages().join(QLatin1Char('|'));
    }
}

TEST(UserCropLog, HasUserCropRunsSizeThenOrigin)
{
    const VExifToolMetadata metadata(with(kFractionCrop, {{"XMP:CropAngle", 2.5}}));
    MetadataLog log;
    EXPECT_TRUE(metadata.hasUserCrop());
    // One call logs the size, then the angle, then the origin, because working out the size asks
    // for the origin. The exact count also shows that the origin is logged once.
    expectLog(log, {"Using XMP crop data for crop size", "XMP crop angle is non-zero, but we don't handle this: 2.5",
                    "Using XMP crop data for crop origin"});
}

TEST(UserCropLog, PixelsOutOfImageAreReportedWithTheSize)
{
    // Top becomes 5000 / 4000 = 1.25, which is above 1. Left would be a valid 100 / 6000, but one
    // bad edge discards the whole origin.
    const VExifToolMetadata metadata({{"XMP:CropTop", 5000LL}, {"XMP:CropLeft", 100LL},
                                      {"File:ImageWidth", 6000LL}, {"File:ImageHeight", 4000LL}});
    MetadataLog log;
    EXPECT_EQ(metadata.userCropOrigin(), QPointF(0, 0));
    expectLog(log, {"Using XMP crop data for crop origin",
                    "XMP crop origin values aren't between 0 - 1. Dividing by image dimensions.",
                    "XMP crop origin still not between 0 - 1 after dividing by dimensions ( QSize(6000, 4000) ). "
                    "Ignoring XMP crop origin."});
    // expectLog compares texts only, so the severity needs its own check.
    EXPECT_EQ(log.entries().last().type, QtCriticalMsg);
}

TEST(UserCropLog, ZeroAngleLogsNothingAboutTheAngle)
{
    // The tag is present but zero, so the angle line seen in HasUserCropRunsSizeThenOrigin must be
    // absent.
    const VExifToolMetadata metadata(with(kFractionCrop, {{"XMP:CropAngle", 0LL}}));
    MetadataLog log;
    metadata.userCropSize();
    expectLog(log, {"Using XMP crop data for crop size", "Using XMP crop data for crop origin"});
}

} // namespace
