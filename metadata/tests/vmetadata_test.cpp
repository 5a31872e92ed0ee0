// The query interface: base operations, camera and exposure facts, and the QML module.
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/vexiftoolmetadata.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// ---- Base operations ----------------------------------------------------------------------------

struct IntListCase
{
    const char *name;
    // Kept as raw text, since the exact number and place of the spaces is what the rows vary.
    const char *text;
    QList<int> expected;
};

// Splitting keeps empty pieces, and a piece that is not a whole number in int range becomes 0
// instead of being dropped. "6000  4000" therefore gives "6000", "" and "4000", hence {6000, 0,
// 4000}, and an empty text gives one empty piece, hence {0}. Likewise "1.5" is not cut to 1, and
// 4294967296, which is 2 to the power 32, does not wrap round. Positions in the list thus stay
// those of the text.
const IntListCase kIntListCases[] = {
    {"four_numbers", "0 0 6000 4000", {0, 0, 6000, 4000}},
    {"double_space", "6000  4000", {6000, 0, 4000}},
    {"leading_space", " 12", {0, 12}},
    {"trailing_space", "12 ", {12, 0}},
    {"empty", "", {0}},
    {"decimal", "1.5 2", {0, 2}},
    {"negative", "-8 7", {-8, 7}},
    {"too_large", "4294967296", {0}},
    {"not_a_number", "abc 3", {0, 3}},
};

class ToIntList : public ::testing::TestWithParam<IntListCase>
{
};

TEST_P(ToIntList, SplitsAtEverySpace)
{
    const VExifToolMetadata metadata(QVariantMap{});
    // The object's map is empty because toIntList() works on its argument alone.
    EXPECT_EQ(metadata.toIntList(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToIntList, ::testing::ValuesIn(kIntListCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VMetadataBase, Base64DecodeDropsThePrefix)
{
    const VExifToolMetadata metadata(QVariantMap{});
    // The length 3 is needed, as a QByteArray made from the pointer alone would stop at the
    // leading zero byte and be empty.
    EXPECT_EQ(metadata.base64Decode("base64:AAEC"), QByteArray("\x00\x01\x02", 3));
    EXPECT_TRUE(metadata.base64Decode("base64:").isEmpty());
    // "abc" by itself would decode to two bytes, so the empty result shows that text without the
    // prefix is not simply decoded as it stands.
    EXPECT_TRUE(metadata.base64Decode("abc").isEmpty());
}

TEST(VMetadataBase, KeysAreExactAndCaseSensitive)
{
    const VExifToolMetadata metadata(QVariantMap{{"EXIF:Make", QStringLiteral("Canon")}});
    EXPECT_TRUE(metadata.hasKey(QStringLiteral("EXIF:Make")));
    EXPECT_FALSE(metadata.hasKey(QStringLiteral("exif:make")));
    EXPECT_EQ(metadata.getKey(QStringLiteral("EXIF:Make")).toString(), QStringLiteral("Canon"));
    // A missing key gives an invalid QVariant, which still converts to an empty string. Callers
    // who must tell a missing tag from an empty one need isValid() or hasKey().
    const QVariant absent = metadata.getKey(QStringLiteral("EXIF:Model"));
    EXPECT_FALSE(absent.isValid());
    EXPECT_TRUE(absent.toString().isEmpty());
    EXPECT_FALSE(VExifToolMetadata(QVariantMap{}).hasKey(QString()));
}

TEST(VMetadataBase, ImageSizeAsksWidthThenHeight)
{
    {
        // The inner block ends this log before the second object is queried.
        MetadataLog log;
        EXPECT_EQ(VExifToolMetadata(QVariantMap{}).imageSize(), QSize(0, 0));
        // Comparing the complete list fixes the order, width before height, and shows that nothing
        // else is logged.
        EXPECT_EQ(log.messages(), QStringList({"No suitable image width tag found in metadata",
                                            "No suitable image height tag found in metadata"}));
    }
    const VExifToolMetadata metadata(QVariantMap{{"File:ImageWidth", 6000LL}, {"File:ImageHeight", 4000LL}});
    EXPECT_EQ(metadata.imageSize(), QSize(6000, 4000));
}

TEST(VMetadataBase, CopiesShareTheMapAndAnswerAlike)
{
    const VExifToolMetadata original(QVariantMap{{"EXIF:Make", QStringLiteral("NIKON CORPORATION")},
                                                {"EXIF:Model", QStringLiteral("NIKON D810")},
                                                {"EXIF:Orientation", 6LL},
                                                {"EXIF:DefaultCropSize", QStringLiteral("6000 4000")}});
    // Going through a base reference makes the next line build the object from a VMetadata, not
    // through the ordinary copy constructor.
    const VMetadata &base = original;
    const VExifToolMetadata rebuilt(base);
    // Equal addresses mean that both objects still point at one implicitly shared map. A deep copy
    // would place its first element elsewhere.
    EXPECT_EQ(&rebuilt.metadata().first(), &original.metadata().first()); // same shared data
    EXPECT_EQ(rebuilt.make(), original.make());
    EXPECT_EQ(rebuilt.orientation(), 6);
    // Orientation 6 is a quarter turn, so the stored crop of 6000 by 4000 is reported as 4000 by
    // 6000. The rebuilt object must apply the same turn as the original would.
    EXPECT_EQ(rebuilt.cropSize(), QSize(4000, 6000));
}

TEST(VMetadataBase, OneObjectServesSeveralThreads)
{
    const VExifToolMetadata metadata(QVariantMap{{"EXIF:Make", QStringLiteral("OLYMPUS IMAGING CORP.")},
                                                {"EXIF:Model", QStringLiteral("E-M10MarkIIIS")},
                                                {"MakerNotes:CropArea", QStringLiteral("24 16 6000 4000")}});
    // Lives from before the first thread starts until after the last is joined, so it covers the
    // messages that the lookups write.
    MetadataLog quiet;
    // The threads count wrong answers in an atomic and leave the single expectation to the main
    // thread, so a broken build reports one number instead of up to 400 failures from 8 threads
    // with 50 rounds each.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Capturing by reference is valid because the threads are joined before either variable
        // goes out of scope. The metadata object is deliberately shared and not copied per thread.
        threads.emplace_back([&metadata, &wrong] {
            for (int i = 0; i < 50; ++i) {
                // The last two numbers of the crop area "24 16 6000 4000" are the size. The camera
                // has no profile in the test collection, so its name must stay empty in each
                // round.
                if (metadata.cropSize() != QSize(6000, 4000) || !metadata.uniqueCameraModel().isEmpty())
                    ++wrong;
            }
        });
    }
    // Must run before the vector is destroyed, since destroying a std::thread that is still
    // joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// ---- Camera and exposure facts ------------------------------------------------------------------

enum class Query { Orientation, Iso, IsoSpeed, Width, Height, Make, Model, Baseline, LensMake, LensModel, Focal, Aperture, BitDepth };

// Brings answers of different types into one QVariant, so a single table can cover the queries.
// The variant keeps the type of the answer, which is why the float queries need expected values
// such as 5.4f: compared as double, 5.4f and 5.4 differ.
QVariant ask(const VExifToolMetadata &metadata, Query query)
{
    // There is no default branch, which lets compilers warn when a new Query value is not handled
    // here.
    switch (query) {
    case Query::Orientation: return metadata.orientation();
    case Query::Iso: return metadata.iso();
    case Query::IsoSpeed: return metadata.isoSpeed();
    case Query::Width: return metadata.imageWidth();
    case Query::Height: return metadata.imageHeight();
    case Query::Make: return metadata.make();
    case Query::Model: return metadata.model();
    case Query::Baseline: return metadata.baselineExposure();
    case Query::LensMake: return metadata.lensMake();
    case Query::LensModel: return metadata.lensModel();
    case Query::Focal: return metadata.focalLength();
    case Query::Aperture: return metadata.aperture();
    case Query::BitDepth: return metadata.bitDepth();
    }
    return {};
}

struct FactCase
{
    const char *name;
    QVariantMap map;
    Query query;
    // Compared as a QVariant, so a text answer needs a QString and a fractional one the right
    // floating-point type.
    QVariant expected;
};

// iso() asks Composite:ISO first and accepts whatever is there, so "auto" gives 0 even beside an
// EXIF:ISO of 400. isoSpeed() asks Composite:ISO last and passes over values without a positive
// number: "auto" and 0 are skipped, then "100, 200" gives 100. Where several tags are present, the
// row fixes their precedence, as with a sensor width of 4000 beating a file width of 6000. Values
// are not tidied either: orientation 42 and the blank after "Canon " come back unchanged.
const FactCase kFactCases[] = {
    {"orientation_exif_beats_panasonic", {{"EXIF:Orientation", 6LL}, {"PanasonicRaw:Orientation", 1LL}},
     Query::Orientation, 6},
    {"orientation_panasonic_only", {{"PanasonicRaw:Orientation", 8LL}}, Query::Orientation, 8},
    {"orientation_unchecked_code", {{"EXIF:Orientation", 42LL}}, Query::Orientation, 42},
    {"iso_composite_text_wins_as_zero", {{"Composite:ISO", QStringLiteral("auto")}, {"EXIF:ISO", 400LL}},
     Query::Iso, 0},
    {"iso_exif_fallback", {{"EXIF:ISO", 400LL}}, Query::Iso, 400},
    {"iso_speed_exif_before_composite", {{"EXIF:ISO", 200LL}, {"Composite:ISO", 400LL}}, Query::IsoSpeed, 200.0},
    {"iso_speed_skips_text_and_zero",
     {{"EXIF:ISO", QStringLiteral("auto")}, {"ISO", 0LL}, {"EXIF:ISOSpeedRatings", QStringLiteral("100, 200")}},
     Query::IsoSpeed, 100.0},
    {"iso_speed_composite_last", {{"Composite:ISO", 800LL}}, Query::IsoSpeed, 800.0},
    {"iso_speed_none", {{"MakerNotes:ISO", -1LL}}, Query::IsoSpeed, 0.0},
    {"iso_speed_blank_separated", {{"EXIF:ISO", QStringLiteral("3200 3200")}}, Query::IsoSpeed, 3200.0},
    {"iso_speed_list", {{"EXIF:ISO", QVariantList{1600LL, 1600LL}}}, Query::IsoSpeed, 1600.0},
    {"iso_speed_pair_after_zero", {{"MakerNotes:ISO", QStringLiteral("0 200")}}, Query::IsoSpeed, 200.0},
    // The maker notes' "ISO" of a Pentax file (only the first of a name is kept) is a code: 6 is
    // ISO 100 (the repository's Pentax.jpg), 21 ISO 3200, 267 ISO 1100 in half stops.
    {"iso_speed_pentax_code", {{"MakerNotes:ISO", 6LL}, {"MakerNotes:PentaxVersion", QStringLiteral("3 0 0 0")}},
     Query::IsoSpeed, 100.0},
    {"iso_speed_pentax_code_before_composite",
     {{"MakerNotes:ISO", 21LL}, {"MakerNotes:PentaxVersion", QStringLiteral("3 0 0 0")}, {"Composite:ISO", 400LL}},
     Query::IsoSpeed, 3200.0},
    {"iso_speed_pentax_half_stop_code",
     {{"MakerNotes:ISO", 267LL}, {"MakerNotes:PentaxVersion", QStringLiteral("3 0 0 0")}}, Query::IsoSpeed, 1100.0},
    {"iso_speed_pentax_auto", {{"MakerNotes:ISO", 65535LL}, {"MakerNotes:PentaxVersion", QStringLiteral("3 0 0 0")}},
     Query::IsoSpeed, 0.0},
    // A Kyocera RAW's maker notes (the repository's KyoceraRaw.raw) code ISO 100 as 13.
    {"iso_speed_kyocera_code", {{"MakerNotes:ISO", 13LL}, {"MakerNotes:Make", QStringLiteral("KYOCERA")}},
     Query::IsoSpeed, 100.0},
    {"iso_speed_kyocera_unknown_code", {{"MakerNotes:ISO", 100LL}, {"MakerNotes:Make", QStringLiteral("KYOCERA")}},
     Query::IsoSpeed, 0.0},
    {"iso_kyocera_code", {{"MakerNotes:ISO", 19LL}, {"MakerNotes:Make", QStringLiteral("KYOCERA")}}, Query::Iso, 400},
    {"iso_blank_separated", {{"EXIF:ISO", QStringLiteral("3200 3200")}}, Query::Iso, 3200},
    {"iso_pentax_code", {{"MakerNotes:ISO", 21LL}, {"MakerNotes:PentaxVersion", QStringLiteral("3 0 0 0")}},
     Query::Iso, 3200},
    {"width_sensor_beats_file", {{"EXIF:SensorWidth", 4000LL}, {"File:ImageWidth", 6000LL}}, Query::Width, 4000},
    {"width_file_beats_exif", {{"File:ImageWidth", 6000LL}, {"EXIF:ImageWidth", 160LL}}, Query::Width, 6000},
    {"width_exif_image_width_last", {{"EXIF:ExifImageWidth", 3000LL}}, Query::Width, 3000},
    {"height_image_beats_exif_image", {{"EXIF:ImageHeight", 2000LL}, {"EXIF:ExifImageHeight", 3000LL}},
     Query::Height, 2000},
    {"make_keeps_trailing_blank", {{"EXIF:Make", QStringLiteral("Canon ")}, {"MakerNotes:Make", QStringLiteral("X")}},
     Query::Make, QStringLiteral("Canon ")},
    {"make_from_makernotes", {{"MakerNotes:Make", QStringLiteral("FUJIFILM")}}, Query::Make, QStringLiteral("FUJIFILM")},
    {"model_exif", {{"EXIF:Model", QStringLiteral("NIKON D810")}, {"MakerNotes:Model", QStringLiteral("D810")}},
     Query::Model, QStringLiteral("NIKON D810")},
    {"lens_make_makernotes", {{"MakerNotes:LensMake", QStringLiteral("Sigma")}}, Query::LensMake, QStringLiteral("Sigma")},
    {"lens_model_exif_first",
     {{"EXIF:LensModel", QStringLiteral("EF-M15-45mm")}, {"MakerNotes:LensModel", QStringLiteral("other")}},
     Query::LensModel, QStringLiteral("EF-M15-45mm")},
    {"baseline_unconverted_text", {{"EXIF:BaselineExposure", QStringLiteral("0.35")}}, Query::Baseline,
     QStringLiteral("0.35")},
    {"focal_exif", {{"EXIF:FocalLength", 5.4}, {"Composite:FocalLength35efl", 27LL}}, Query::Focal, 5.4f},
    {"focal_composite_fallback", {{"Composite:FocalLength35efl", 75LL}}, Query::Focal, 75.0f},
    {"aperture_fnumber", {{"EXIF:FNumber", 2.8}, {"Composite:Aperture", 4.0}}, Query::Aperture, 2.8f},
    {"aperture_composite_fallback", {{"Composite:Aperture", 4.0}}, Query::Aperture, 4.0f},
    {"bit_depth_png", {{"PNG:BitDepth", 8LL}}, Query::BitDepth, 8},
};

class CameraFacts : public ::testing::TestWithParam<FactCase>
{
};

TEST_P(CameraFacts, FirstPresentTagDecidesSilently)
{
    const FactCase &c = GetParam();
    MetadataLog log;
    const QVariant answer = ask(VExifToolMetadata(c.map), c.query);
    // The texts are added by hand so that a failure shows both values in readable form.
    EXPECT_EQ(answer, c.expected) << answer.toString() << " vs " << c.expected.toString();
    // These rows must log nothing, even where the answer is 0, as for an ISO of -1 or an unknown
    // Kyocera code.
    EXPECT_TRUE(log.entries().isEmpty()) << log.messages().join(QLatin1Char('|'));
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraFacts, ::testing::ValuesIn(kFactCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain TEST does not use the fixture class of the same name. The table's tests run under
// "Cases/CameraFacts", so the two suites do not collide.
TEST(CameraFacts, EmptyMapGivesDefaultsWithTheirMessages)
{
    const VExifToolMetadata metadata(QVariantMap{});
    struct Expected
    {
        Query query;
        QVariant value;
        // Ignored when message is nullptr, so the QtInfoMsg in the silent rows is just a filler.
        QtMsgType type;
        const char *message; // nullptr: silent
    };
    // The fallbacks differ: bit depth answers 16 and baseline exposure an invalid QVariant, while
    // numbers are otherwise 0 and texts empty. IsoSpeed is not listed, and its silent 0 is covered
    // by the "iso_speed_none" row above.
    const Expected expected[] = {
        {Query::Orientation, 0, QtWarningMsg, "No orientation tag found in EXIF data"},
        {Query::Iso, 0, QtWarningMsg, "No ISO value found in file"},
        {Query::Width, 0, QtWarningMsg, "No suitable image width tag found in metadata"},
        {Query::Height, 0, QtWarningMsg, "No suitable image height tag found in metadata"},
        {Query::Make, QStringLiteral(""), QtCriticalMsg, "No Make found in metadata"},
        {Query::Model, QStringLiteral(""), QtCriticalMsg, "No Model found in metadata"},
        {Query::Baseline, QVariant(), QtInfoMsg, nullptr},
        {Query::LensMake, QStringLiteral(""), QtCriticalMsg, "No Lens Make found in metadata"},
        {Query::LensModel, QStringLiteral(""), QtCriticalMsg, "No Lens Model found in metadata"},
        {Query::Focal, 0.0f, QtInfoMsg, nullptr},
        {Query::Aperture, 0.0f, QtInfoMsg, nullptr},
        {Query::BitDepth, 16, QtWarningMsg, "Could not get bit depth from EXIF"},
    };
    for (const Expected &e : expected) {
        // A new log for each query, so that the count of one message below belongs to this query
        // alone.
        MetadataLog log;
        const QVariant answer = ask(metadata, e.query);
        // Failures show the query as its position in the enum, counted from 0, so 3 means Width.
        SCOPED_TRACE(static_cast<int>(e.query));
        EXPECT_EQ(answer, e.value);
        if (e.message) {
            // An ASSERT, because first() on an empty list is not allowed. It leaves the whole
            // test, so the queries after a failing one are not run.
            ASSERT_EQ(log.entries().size(), 1);
            EXPECT_EQ(log.entries().first().type, e.type);
            EXPECT_EQ(log.entries().first().text, QString::fromUtf8(e.message));
        } else {
            EXPECT_TRUE(log.entries().isEmpty());
        }
    }
    EXPECT_FALSE(metadata.baselineExposure().isValid());
    // Needed besides the loop, where a null QString would have passed as equal to an empty one.
    EXPECT_FALSE(metadata.make().isNull());
}

TEST(CameraFacts, BaselineExposureConvertsForTheCaller)
{
    const VExifToolMetadata metadata(QVariantMap{{"EXIF:BaselineExposure", QStringLiteral("0.35")}});
    // baselineExposure() hands the tag's text on unconverted, so the conversion happens in the
    // caller's toFloat(). The comparison allows for float rounding, as 0.35 has no exact binary
    // form.
    EXPECT_FLOAT_EQ(metadata.baselineExposure().toFloat(), 0.35f);
}

// ---- QML module ---------------------------------------------------------------------------------

TEST(QmlModule, VMetadataIsImportable)
{
    // Looks for the module's description in the resources first, which separates a module that was
    // not linked in from one that fails to import.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/VMetadata/qmldir")));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The QtObject root keeps the document to the bare import, with no window or screen needed. An
    // import that cannot be resolved makes create() return null.
    component.setData("import QtQml 2.0\nimport VMetadata 1.0\nQtObject {}\n", QUrl());
    // create() passes ownership to the caller. The pointer is declared after the engine and is
    // therefore destroyed before it, as QML objects must not outlive their engine.
    std::unique_ptr<QObject> object(component.create());
    // Prints the component's own error text, which names the import that failed.
    EXPECT_TRUE(object) << component.errorString();
}

} // namespace
