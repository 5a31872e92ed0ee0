// Camera-profile name lookup against the test collection in ":/profiles", and real camera files.
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/uniquecameramodel.h>
#include <metadata/vexiftoolmetadata.h>

#include <gtest/gtest.h>

#include <QDir>

// The test collection's registration, as loading and unloading the library that carries it does.
// (Resource functions cannot be named inside a namespace.)
static void unregisterTestCollection()
{
    // The name must match the resource collection built into the test program, because the macro
    // calls a function generated from it. Once this has run, lookups under ":/profiles" no longer
    // see the collection's entries, so a caller must register it again before the next test in the
    // same process.
    Q_CLEANUP_RESOURCE(metadata_test_profiles);
}

static void registerTestCollection()
{
    // Undoes unregisterTestCollection(), letting lookups find the profile files again.
    Q_INIT_RESOURCE(metadata_test_profiles);
}

namespace {

// Table rows hold plain UTF-8 literals and pass through here. An empty literal gives an empty
// string that compares equal to a null QString, so "" can stand for "no profile" in the tables
// below.
QString text(const char *value)
{
    return QString::fromUtf8(value);
}

TEST(ProfileMap, NormalisesSpacesAndCaseAndKeepsTheLastName)
{
    // The keys are the file names in lower case without spaces and with the ".gz" kept, while the
    // values keep the spelling as listed. Both Epson names reduce to "epsonperfectionv600.gz", so
    // the second replaces the first and three names leave two entries.
    const QMap<QString, QString> map = UniqueCameraModel::createProfileMap(
        {QStringLiteral("EPSON Perfection V600.gz"), QStringLiteral("Epson PerfectionV600.gz"),
         QStringLiteral("NIKON D810.gz")});
    const QMap<QString, QString> expected = {
        {QStringLiteral("epsonperfectionv600.gz"), QStringLiteral("Epson PerfectionV600.gz")},
        {QStringLiteral("nikond810.gz"), QStringLiteral("NIKON D810.gz")},
    };
    EXPECT_EQ(map, expected);
    EXPECT_TRUE(UniqueCameraModel::createProfileMap({}).isEmpty());
}

TEST(ProfileMap, TestCollectionIsRegistered)
{
    // Checked apart from the lookups, so that a collection that was not linked in shows up here
    // and not just as a row of empty answers.
    EXPECT_TRUE(QDir(QStringLiteral(":/profiles")).entryList().contains(QStringLiteral("NIKON D810.gz")));
}

// The same object is asked before, during and after the collection's absence. An answer stored in
// the object, or a name map built once and kept, would fail the middle expectation. The middle
// check is an EXPECT and not an ASSERT, so a failure there still reaches registerTestCollection()
// and later tests keep their profiles.
TEST(ProfileMap, FollowsTheCollectionRegisteredAtEachLookup)
{
    const VExifToolMetadata nikon(
        QVariantMap{{"EXIF:Make", text("NIKON CORPORATION")}, {"EXIF:Model", text("NIKON D810")}});
    EXPECT_EQ(nikon.uniqueCameraModel(), text("NIKON D810"));
    unregisterTestCollection();
    EXPECT_EQ(nikon.uniqueCameraModel(), QString());
    registerTestCollection();
    EXPECT_EQ(nikon.uniqueCameraModel(), text("NIKON D810"));
}

struct LookupCase
{
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and no duplicates within the suite.
    const char *name;
    QVariantMap map;
    // The profile name as listed, without ".gz". An empty text means that no profile may be found.
    const char *expected;
};

// Expected names follow the collection's spelling, not the camera's. Make "Epson" with model
// "Perfection V600" reduces to "epsonperfectionv600", the key of two listed names, and the last
// listed one is returned. The Olympus row has a dot inside the name, so cutting at the first dot
// instead of removing the final ".gz" would lose the model. The Google row gets its camera module
// from the focal length 6.81, since make and model alone do not name a module.
const LookupCase kLookupCases[] = {
    {"canon_model_with_make", {{"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS 100D")}},
     "Canon EOS 100D"},
    {"canon_regional_name", {{"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS Kiss X7")}},
     "Canon EOS 100D"},
    {"nikon_model_alone", {{"EXIF:Make", text("NIKON CORPORATION")}, {"EXIF:Model", text("NIKON D810")}},
     "NIKON D810"},
    {"unique_name_with_dots",
     {{"EXIF:Make", text("OLYMPUS IMAGING CORP.")}, {"EXIF:Model", text("E-M5MarkII")},
      {"EXIF:UniqueCameraModel", text("OLYMPUS IMAGING CORP. E-M5MarkII")}},
     "OLYMPUS IMAGING CORP. E-M5MarkII"},
    {"names_differing_in_spaces_last_listed_wins",
     {{"EXIF:Make", text("Epson")}, {"EXIF:Model", text("Perfection V600")}}, "Epson PerfectionV600"},
    {"other_spelling_same_result",
     {{"EXIF:Make", text("Epson")}, {"EXIF:Model", text("EPSON PerfectionV600")}}, "Epson PerfectionV600"},
    {"pentax_asterisk_removed", {{"EXIF:Make", text("PENTAX Corporation")}, {"EXIF:Model", text("*ist DS")}},
     "Pentax istDS"},
    {"google_module_by_focal",
     {{"EXIF:Make", text("Google")}, {"EXIF:Model", text("Pixel 6 Pro")}, {"Composite:FocalLength35efl", 6.81}},
     "Google Pixel 6 Pro Rear Main Camera"},
    {"samsung_module", {{"EXIF:Make", text("samsung")}, {"EXIF:Model", text("SM-S918B")},
                        {"Composite:FocalLength35efl", 6.3}},
     "SAMSUNG Galaxy S23 Ultra Rear Wide Camera"},
    {"sony_model_id", {{"EXIF:Make", text("SONY")}, {"EXIF:Model", text("ZV-1")}, {"MakerNotes:SonyModelID", 380LL}},
     "Sony DCZV1B"},
    {"konica_minolta", {{"EXIF:Make", text("KONICA MINOLTA")}, {"EXIF:Model", text("DYNAX 7D")}},
     "Konica Minolta Maxxum 7D"},
    {"doubled_and_trailing_blanks", {{"EXIF:Make", text("Apple ")}, {"EXIF:Model", text("iPhone  7 ")}},
     "Apple iPhone 7"},
    {"unique_name_wins",
     {{"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS 350D DIGITAL")},
      {"EXIF:UniqueCameraModel", text("Canon EOS 100D")}},
     "Canon EOS 100D"},
    {"unknown_camera", {{"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS R5")}}, ""},
    {"empty_map", {}, ""},
};

class ProfileLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(ProfileLookup, FindsTheListedName)
{
    const LookupCase &c = GetParam();
    // Created before the lookup, because the warning checked below is written while
    // uniqueCameraModel() runs.
    MetadataLog log;
    const QString result = VExifToolMetadata(c.map).uniqueCameraModel();
    EXPECT_EQ(result, text(c.expected));
    // An empty answer has to be explained by a warning. The branch tests the actual result, so a
    // lookup that unexpectedly finds nothing is also checked for its message.
    if (result.isEmpty()) {
        EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("No camera profile found: Make -")));
    }
}

// The lambda replaces GoogleTest's running numbers with the row names, giving for instance
// Cases/ProfileLookup.FindsTheListedName/empty_map, so rows can be reordered without renaming
// tests.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The candidates, in the order tried, as the log shows them.
struct CandidateCase
{
    const char *name;
    QVariantMap map;
    // Written exactly as QDebug prints a string list, quotes and "QList" included, because it is
    // compared with the text of a log message.
    const char *candidates;
    // Whether the "Getting UniqueCameraModel:" message must appear. The Canon and PENTAX rows
    // expect it and the Apple rows expect its absence.
    bool translated;
};

// A name is tried bare and then with the make in front, and the pair from EXIF:UniqueCameraModel
// comes before the pair from the model. For PENTAX the asterisk goes from "*ist DS" but stays in
// the unique name "*ist DS 2". The "%1 %2" model guards against building names with chained
// QString::arg() calls, where a later call would replace markers that came from the camera's own
// text.
const CandidateCase kCandidateCases[] = {
    {"no_unique_name", {{"EXIF:Make", text("Canon")}, {"EXIF:Model", text("Canon EOS R5")}},
     R"(QList("EOS R5.gz", "Canon EOS R5.gz"))", true},
    {"unique_name_first_and_untouched",
     {{"EXIF:Make", text("PENTAX")}, {"EXIF:Model", text("*ist DS")}, {"EXIF:UniqueCameraModel", text("*ist DS 2")}},
     R"(QList("*ist DS 2.gz", "Pentax *ist DS 2.gz", "istDS.gz", "Pentax istDS.gz"))", true},
    {"no_translator_keeps_asterisk", {{"EXIF:Make", text("Apple")}, {"EXIF:Model", text("*Phone")}},
     R"(QList("*Phone.gz", "Apple *Phone.gz"))", false},
    {"percent_signs_taken_literally", {{"EXIF:Make", text("Apple")}, {"EXIF:Model", text("%1 %2")}},
     R"(QList("%1 %2.gz", "Apple %1 %2.gz"))", false},
};

class ProfileCandidates : public ::testing::TestWithParam<CandidateCase>
{
};

TEST_P(ProfileCandidates, AreLoggedInOrder)
{
    const CandidateCase &c = GetParam();
    MetadataLog log;
    // The returned name is dropped on purpose, as this test reads just the log that the call
    // leaves behind.
    VExifToolMetadata(c.map).uniqueCameraModel();
    // The list's contains() compares whole messages, so an additional, missing or reordered
    // candidate fails the test. The joined log is printed on failure to show what was tried
    // instead.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Checking profile paths: ") + text(c.candidates)))
        << log.messages().join(QLatin1Char('|'));
    EXPECT_EQ(log.has(QtInfoMsg, QStringLiteral("Getting UniqueCameraModel:")), c.translated);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileCandidates, ::testing::ValuesIn(kCandidateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Real camera files --------------------------------------------------------------------------

struct RealFileCase
{
    // Serves both as the name passed to readExifTool() and as the key under which its metadata
    // comes back.
    const char *file;
    const char *make;
    const char *model;
    int orientation;
    int iso;
    QPoint cropOrigin;
    QSize cropSize;
    VColorSpace::NamedColorSpace colorSpace;
    // Empty where the test collection has no profile for the camera, although make and model are
    // known.
    const char *profile;
};

// The values are what the metadata classes answer for these files. "Canon EOS DIGITAL REBEL" is a
// regional name that leads to the profile "Canon EOS 300D", and DNG.dng names the same camera as
// CanonRaw.cr2 but carries a crop of 3456 by 2304 starting at (10, 5).
const RealFileCase kRealFiles[] = {
    {"Canon.jpg", "Canon", "Canon EOS DIGITAL REBEL", 1, 100, {0, 0}, {0, 0}, VColorSpace::SRgb, "Canon EOS 300D"},
    {"CanonRaw.cr2", "Canon", "Canon EOS 350D DIGITAL", 1, 400, {0, 0}, {0, 0}, VColorSpace::SRgb, "Canon EOS 350D"},
    {"CanonRaw.cr3", "Canon", "Canon EOS M50", 1, 12800, {0, 0}, {6000, 4000}, VColorSpace::SRgb, ""},
    {"DNG.dng", "Canon", "Canon EOS 350D DIGITAL", 1, 400, {10, 5}, {3456, 2304}, VColorSpace::SRgb,
     "Canon EOS 350D"},
    {"NikonD70.jpg", "NIKON CORPORATION", "NIKON D70", 1, 200, {0, 0}, {0, 0}, VColorSpace::SRgb, "NIKON D70"},
    {"Nikon.nef", "NIKON CORPORATION", "NIKON D70", 1, 200, {0, 0}, {0, 0}, VColorSpace::AdobeRgb, "NIKON D70"},
    {"OlympusE1.jpg", "OLYMPUS CORPORATION", "E-1", 1, 400, {0, 0}, {2560, 1920}, VColorSpace::SRgb, ""},
    {"FujiFilm.raf", "FUJIFILM", "FinePix S5Pro", 1, 100, {-1, -1}, {4256, 1424}, VColorSpace::SRgb, ""},
    {"Panasonic.rw2", "Panasonic", "DMC-LX3", 1, 80, {0, 0}, {3648, 2736}, VColorSpace::SRgb, "Panasonic DMC-LX3"},
    {"Pentax.jpg", "PENTAX Corporation", "PENTAX K10D", 8, 100, {0, 0}, {0, 0}, VColorSpace::SRgb, ""},
    {"ExifTool.jpg", "FUJIFILM", "FinePix2400Zoom", 1, 100, {0, 0}, {0, 0}, VColorSpace::AdobeRgb, ""},
    {"Apple.jpg", "Apple", "iPhone 7", 1, 40, {0, 0}, {0, 0}, VColorSpace::SRgb, "Apple iPhone 7"},
};

TEST(RealFiles, AnswerFromExifToolMetadata)
{
    QStringList files;
    for (const RealFileCase &c : kRealFiles)
        files << text(c.file);
    // The files are read in a single call before the loop, not once per row.
    const QMap<QString, QVariantMap> metadata = readExifTool(files);
    for (const RealFileCase &c : kRealFiles) {
        // Adds the file name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(c.file);
        // value() gives an empty map for a file that was not read, so such a file fails at its
        // make and the remaining rows still run.
        const VExifToolMetadata image(metadata.value(text(c.file)));
        EXPECT_EQ(image.make(), text(c.make));
        EXPECT_EQ(image.model(), text(c.model));
        EXPECT_EQ(image.orientation(), c.orientation);
        EXPECT_EQ(image.iso(), c.iso);
        EXPECT_EQ(image.cropOrigin(), c.cropOrigin);
        EXPECT_EQ(image.cropSize(), c.cropSize);
        EXPECT_EQ(image.colorSpace(), VColorSpace(c.colorSpace));
        EXPECT_EQ(image.uniqueCameraModel(), text(c.profile));
    }
}

// Pins the number types that real metadata arrives with. The hand-written maps in these tests
// imitate them with LL suffixes for whole numbers and plain doubles for fractions.
TEST(RealFiles, NumbersArriveAsIntegersOrDoubles)
{
    const QVariantMap dng = readExifTool({QStringLiteral("DNG.dng")}).value(QStringLiteral("DNG.dng"));
    EXPECT_EQ(dng.value(QStringLiteral("EXIF:Orientation")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(dng.value(QStringLiteral("EXIF:BaselineExposure")).typeId(), QMetaType::Double);
    const VExifToolMetadata image(dng);
    EXPECT_FLOAT_EQ(image.baselineExposure().toFloat(), 0.25f);
    EXPECT_FLOAT_EQ(image.focalLength(), 55.0f);
    EXPECT_FLOAT_EQ(image.aperture(), 8.0f);
}

} // namespace
