// The profile with its process-wide cache, baseline exposure by ISO speed, and application to
// 16-bit images.
#include "profilefixtures.h"

#include <sensortone/cameraprofile.h>
#include <sensortone/parallellut.h>

#include <metadata/vexiftoolmetadata.h>

#include <casenames.h>
#include <messagecapture.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using profilewriter::gzip;
using profilewriter::profileContent;

// The description is serialised and gzip-compressed before it is written. The returned path is
// usable only while the folder object lives, because QTemporaryDir removes its directory when it
// is destroyed.
QString writeProfile(const QTemporaryDir &folder, const QString &name, const profilewriter::ProfileDescription &d)
{
    return writeFixture(folder, name, gzip(profileContent(d)));
}

// The cache is shared by the whole process and finds a profile by its path, so every test gets a
// fresh directory. With a fixed location, a file name used in two tests could be answered with the
// earlier test's result.
class ProfileCache : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QTemporaryDir folder;
};

TEST_F(ProfileCache, SecondLoadComesFromTheCacheWithoutTheFile)
{
    const QString path = writeProfile(folder, "cached.gz", knownProfile());
    CameraProfile first;
    ASSERT_TRUE(first.load(path));
    // With the file gone, a second load can succeed only if it needs nothing from the disk.
    ASSERT_TRUE(QFile::remove(path));

    // Capturing starts after the first load, so the messages checked below belong to the second
    // one.
    MessageCapture log;
    CameraProfile second;
    EXPECT_TRUE(second.load(path));
    EXPECT_TRUE(log.contains("Loading camera profile from cache:"));
    EXPECT_EQ(second.data().colorMatrix1.size(), 9);
}

TEST_F(ProfileCache, FailedLoadIsCachedToo)
{
    const QString path = folder.filePath("missing.gz");
    MessageCapture log;
    CameraProfile a, b;
    EXPECT_FALSE(a.load(path));
    EXPECT_FALSE(b.load(path));
    // Two failed loads of one path give a single message: the second takes the remembered failure
    // and does not try to open the file again.
    EXPECT_EQ(log.count("Could not open camera profile:"), 1);
}

TEST_F(ProfileCache, HoldsAHundredProfilesAndEvictsTheLeastRecentlyUsed)
{
    CameraProfile profile;
    // The loop runs from 0 to 100 inclusive, which makes 101 different paths, one more than the
    // cache holds. The last insertion therefore pushes out missing-0, the entry unused for
    // longest. Failures take up entries just as loaded profiles do, so no files have to be
    // written.
    for (int i = 0; i <= 100; ++i)
        profile.load(folder.filePath(QStringLiteral("missing-%1.gz").arg(i)));
    // Created after the filling loop, whose own 101 failures would otherwise be counted. The count
    // is cumulative: missing-100 is still cached and leaves it at 0, then missing-0 has to be
    // tried again and raises it to 1.
    MessageCapture log;
    profile.load(folder.filePath("missing-100.gz"));
    EXPECT_EQ(log.count("Could not open camera profile:"), 0);
    profile.load(folder.filePath("missing-0.gz"));
    EXPECT_EQ(log.count("Could not open camera profile:"), 1);
}

TEST_F(ProfileCache, SettersChangeOnlyTheirOwnCopy)
{
    const QString path = writeProfile(folder, "copies.gz", knownProfile());
    CameraProfile changed;
    ASSERT_TRUE(changed.load(path));
    // The new values all differ from the fixture's, which has nine matrix entries and illuminant
    // 17, so a change leaking into the cached data would show in the next load.
    changed.setColorMatrix1({{1, 1}});
    changed.setCalibrationIlluminant1(23);
    changed.setForwardMatrix2({});

    // Loads the same path again while the changed object is still alive, so shared data would be
    // noticed here.
    CameraProfile fresh;
    ASSERT_TRUE(fresh.load(path));
    EXPECT_EQ(fresh.data().colorMatrix1.size(), 9);
    EXPECT_EQ(fresh.data().colorMatrix1[0].numerator, 13458);
    EXPECT_EQ(fresh.data().calibrationIlluminant1, 17u);
    EXPECT_EQ(fresh.data().forwardMatrix2.size(), 9);
    EXPECT_EQ(changed.data().calibrationIlluminant1, 23u);
    // Validity does not depend on a full matrix: the profile still counts as valid after its first
    // colour matrix was replaced by a much shorter one.
    EXPECT_TRUE(changed.isValid());
}

TEST_F(ProfileCache, ConcurrentLoadsReadTheFileOnce)
{
    const QString path = writeProfile(folder, "concurrent.gz", knownProfile());
    MessageCapture log;
    // Sized before any thread starts and not resized afterwards, since the threads hold references
    // to the elements.
    std::vector<CameraProfile> profiles(8);
    std::vector<std::thread> threads;
    // Capturing the loop reference by reference is sound: it binds to the vector's element and not
    // to a variable that ends with the iteration. The path is shared by all the threads and
    // outlives them because they are joined below.
    for (CameraProfile &profile : profiles)
        threads.emplace_back([&profile, &path] { profile.load(path); });
    for (std::thread &t : threads)
        t.join();
    for (const CameraProfile &profile : profiles) {
        EXPECT_TRUE(profile.isValid());
        EXPECT_EQ(profile.data().lookTable.count(), 36u);
    }
    // One read and seven cache hits account for the eight loads, so a thread arriving during the
    // read has to wait for its result instead of reading too. The colon right after "profile"
    // keeps this pattern from matching the cache message.
    EXPECT_EQ(log.count("Loading camera profile: "), 1);
    EXPECT_EQ(log.count("Loading camera profile from cache:"), 7);
}

// The table's keys are ISO speeds held as text. QMap orders them as strings, so "100" and "125"
// come before "80", which decides ties.
struct ExposureCase
{
    const char *name;
    QMap<QString, double> table;
    int iso;
    double expected;
};

// An exact text match wins, otherwise the numerically nearest key. ISO 90 is 10 away from both 80
// and 100, and "100" sorts first, giving -1.6. For ISO 100 the key "0100" is no text match but has
// distance 0, against 100 for "200". "abc" reads as 0, so at ISO 10 it is 10 away while "400" is
// 390 away.
const ExposureCase kExposures[] = {
    {"single_entry_for_any_iso", {{"100", 0.3}}, 200, 0.3},
    {"exact_match", {{"100", -1.6}, {"125", 0.17}, {"80", 0.5}}, 125, 0.17},
    {"tie_goes_to_first_key_in_text_order", {{"100", -1.6}, {"125", 0.17}, {"80", 0.5}}, 90, -1.6},
    {"nearest_above", {{"100", -1.6}, {"125", 0.17}, {"80", 0.5}}, 1000, 0.17},
    {"padded_key_is_not_exact_but_nearest", {{"0100", 1.0}, {"200", 2.0}}, 100, 1.0},
    {"non_numeric_key_counts_as_zero", {{"abc", 5.0}, {"400", 1.0}}, 10, 5.0},
    {"empty_table", {}, 100, 0.0},
};

class BaselineExposure : public ::testing::TestWithParam<ExposureCase> {};

TEST_P(BaselineExposure, IsChosenByIsoSpeed)
{
    // Each case needs its own directory because the file name is the same for all of them. At one
    // fixed path the cache would hand the first case's table to the others.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    profilewriter::ProfileDescription d = knownProfile();
    d.baselineExposures = GetParam().table;
    CameraProfile profile;
    ASSERT_TRUE(profile.load(writeProfile(folder, "exposure.gz", d)));
    // No table contains 9, so a lookup that left the earlier value in place would fail. This
    // matters most for the empty table, which must bring the exposure back to 0.
    profile.setBaseLineExposure(9.0f);
    profile.loadBaseLineExposure(GetParam().iso);
    // The comparison is in double precision: 0.3 or 0.17 narrowed to float on the way through the
    // file or the getter would not pass.
    EXPECT_DOUBLE_EQ(profile.getBaseLineExposure(), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, BaselineExposure, ::testing::ValuesIn(kExposures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CameraProfileFromMetadata, LoadsTheCollectionsProfileOfTheCamera)
{
    MessageCapture log;
    const CameraProfile profile(VExifToolMetadata({{"EXIF:Make", "Canon"}, {"EXIF:Model", "Canon EOS 5D Mark II"}}));
    EXPECT_TRUE(profile.isValid());
    EXPECT_TRUE(log.contains("Loaded camera profile: \"Canon EOS 5D Mark II\""));
    // Illuminant 21 is what the collection's profiles carry, while the fixture profile has 17.
    EXPECT_EQ(profile.data().calibrationIlluminant1, 21u);

    // A make and model without a match give an empty profile name. The path then has nothing
    // between the folder and ".gz", and the load fails when that file cannot be opened.
    const CameraProfile unknown(VExifToolMetadata({{"EXIF:Make", "Nobody"}, {"EXIF:Model", "Nothing 1"}}));
    EXPECT_FALSE(unknown.isValid());
    EXPECT_TRUE(log.contains("Could not open camera profile: \":/profiles/.gz\""));
    EXPECT_TRUE(log.contains("Could not load camera profile: \"\""));
}

// A loaded profile of the known camera with the given look table (none when empty) and exposure.
CameraProfile profileWith(std::optional<profilewriter::LookTable> lookTable, float ble = 0.0f)
{
    // Static, so the directory lasts across calls until the process ends. The running number gives
    // each call a path of its own, without which the cache would return the look table of an
    // earlier call.
    static QTemporaryDir folder;
    static int serial = 0;
    profilewriter::ProfileDescription d = knownProfile();
    d.lookTable = std::move(lookTable);
    CameraProfile profile;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a profile.
    EXPECT_TRUE(profile.load(writeProfile(folder, QStringLiteral("apply-%1.gz").arg(serial++), d)));
    profile.setBaseLineExposure(ble);
    return profile;
}

// A look table that turns every hue by the given degrees.
profilewriter::LookTable hueTurn(float degrees)
{
    // Six hue, two saturation and one value division make 12 entries of three floats each: hue
    // shift in degrees, saturation scale, value scale. The loop steps by three and so replaces
    // only the shifts.
    profilewriter::LookTable table = profilewriter::LookTable::identity(6, 2, 1);
    for (std::size_t i = 0; i < table.entries.size(); i += 3)
        table.entries[i] = degrees;
    return table;
}

// Holds each 16-bit level exactly once, as 256 * 256 = 65536. Level 1000 sits at row 3, column
// 232, since 3 * 256 + 232 = 1000.
cv::Mat greyLevels()
{
    cv::Mat image(256, 256, CV_16UC3);
    for (int level = 0; level < 65536; ++level)
        image.at<cv::Vec3w>(level / 256, level % 256) = cv::Vec3w::all(ushort(level));
    return image;
}

// Size and type are compared first because cv::norm needs matching images; the short circuit keeps
// it from being called on others.
bool equal(const cv::Mat &a, const cv::Mat &b)
{
    return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// An image of the type whose every byte is 100.
cv::Mat filled(int type)
{
    // A newly allocated image has no gaps between rows, so a single memset reaches every byte. A
    // 16-bit sample then reads 100 * 256 + 100 = 25700.
    cv::Mat image(4, 4, type);
    std::memset(image.data, 100, image.total() * image.elemSize());
    return image;
}

TEST(ApplyProfile, RefusesImagesItCannotProcess)
{
    const CameraProfile valid = profileWith(std::nullopt);
    // The profile is held by reference. The temporary in the invalid_profile case lives as long as
    // the array, because brace initialisation of an aggregate extends the lifetime of what its
    // reference members bind to.
    struct Case { const char *name; cv::Mat image; const CameraProfile &profile; bool result; };
    const Case cases[] = {
        {"empty", cv::Mat(), valid, false},
        {"eight_bit", filled(CV_8UC3), valid, false},
        {"invalid_profile", filled(CV_16UC3), CameraProfile(), false},
        {"two_channels", filled(CV_16UC2), valid, false},
        {"five_channels", filled(CV_16UC(5)), valid, false},
        {"one_channel_left_alone", filled(CV_16UC1), valid, true},
    };
    for (const Case &c : cases) {
        // Copying a cv::Mat shares its pixels, so without clone() the check below would compare
        // the buffer with itself.
        cv::Mat image = c.image.clone();
        EXPECT_EQ(c.profile.apply(image), c.result) << c.name;
        EXPECT_TRUE(equal(image, c.image)) << c.name;
    }
}

TEST(ApplyProfile, EveryGreyLevelFollowsTheToneCurve)
{
    const CameraProfile profile = profileWith(std::nullopt);
    cv::Mat image = greyLevels();
    ASSERT_TRUE(profile.apply(image));
    const QList<float> curve = profile.data().toneCurve.getCurve();
    for (int level = 0; level < 65536; ++level) {
        const cv::Vec3w px = image.at<cv::Vec3w>(level / 256, level % 256);
        // Repeats the trip through the 0 to 1 range in float, so that any rounding that moves the
        // truncated table index is the same in the expected value.
        const float scaled = static_cast<float>(level / 65535.0) * 65535.0f;
        ASSERT_EQ(px[0], ushort(curve[int(scaled)])) << level;
        ASSERT_EQ(px[1], px[0]);
        ASSERT_EQ(px[2], px[0]);
    }
    EXPECT_EQ(image.at<cv::Vec3w>(0, 0), cv::Vec3w(0, 0, 0));
    // White does not reach 65535: the curve's last entry is slightly above 65530 and the
    // conversion to ushort drops the fraction.
    EXPECT_EQ(image.at<cv::Vec3w>(255, 255), cv::Vec3w::all(65530));
}

TEST(ApplyProfile, EveryGreyLevelTakesTheBaselineExposure)
{
    const CameraProfile profile = profileWith(std::nullopt, 1.0f);
    cv::Mat image = greyLevels();
    // Built only to call applyBLE directly; it does not touch the image until its call operator is
    // given rows.
    const ParallelLUT body(&image, &profile);
    // An exposure of 1 lifts 0.5 to about 0.685, where plain doubling would give 1.0. Results are
    // capped at exactly 1.0, and an exposure of 0 returns its input unchanged.
    EXPECT_NEAR(body.applyBLE(0.5f, 1.0f), 0.685, 0.001);
    EXPECT_EQ(body.applyBLE(0.8f, 1.0f), 1.0f);
    EXPECT_EQ(body.applyBLE(0.3f, 0.0f), 0.3f);

    ASSERT_TRUE(profile.apply(image));
    const QList<float> curve = profile.data().toneCurve.getCurve();
    for (int level = 0; level < 65536; ++level) {
        // Exposure comes before the tone curve: the exposed level is the table index. The cap at
        // 1.0 keeps that index at 65535 or below.
        const float exposed = body.applyBLE(static_cast<float>(level / 65535.0), 1.0f) * 65535.0f;
        ASSERT_EQ(image.at<cv::Vec3w>(level / 256, level % 256)[0], ushort(curve[int(exposed)])) << level;
    }
}

TEST(ApplyProfile, LookTableTurnsHuesAndKeepsGreysGrey)
{
    const CameraProfile profile = profileWith(hueTurn(60));
    cv::Mat image(1, 3, CV_16UC3);
    image.at<cv::Vec3w>(0, 0) = {65535, 0, 0};
    image.at<cv::Vec3w>(0, 1) = {30000, 30000, 30000};
    image.at<cv::Vec3w>(0, 2) = {0, 0, 65535};
    ASSERT_TRUE(profile.apply(image));
    // Turning pure red by 60 degrees gives full red and green, and the tone curve then maps 65535
    // to 65530.
    EXPECT_EQ(image.at<cv::Vec3w>(0, 0), cv::Vec3w(65530, 65530, 0)); // red to yellow
    // Grey has no saturation, so a hue shift cannot colour it. Only the equality of the channels
    // is checked, as the level itself is moved by the curve.
    const cv::Vec3w grey = image.at<cv::Vec3w>(0, 1);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EXPECT_EQ(image.at<cv::Vec3w>(0, 2), cv::Vec3w(65530, 0, 65530)); // blue to magenta
}

TEST(ApplyProfile, ExtremeLookTableValuesSaturate)
{
    profilewriter::LookTable wild = profilewriter::LookTable::identity(6, 2, 1);
    // The numbers are extreme but finite, 3.0e38 being just under the largest float, because a
    // table with an infinite entry is refused on loading. Only the success of apply() is checked,
    // not the resulting colours.
    for (std::size_t i = 0; i < wild.entries.size(); i += 3) {
        wild.entries[i] = 3.0e38f;
        wild.entries[i + 1] = -5.0f;
        wild.entries[i + 2] = 1.0e30f;
    }
    const CameraProfile profile = profileWith(wild);
    cv::Mat image(1, 2, CV_16UC3);
    image.at<cv::Vec3w>(0, 0) = {40000, 1000, 20000};
    image.at<cv::Vec3w>(0, 1) = {100, 200, 300};
    EXPECT_TRUE(profile.apply(image));
}

TEST(ApplyProfile, FourthChannelIsKept)
{
    const CameraProfile profile = profileWith(hueTurn(30));
    cv::Mat image(8, 8, CV_16UC4);
    // The upper bound of randu is exclusive, so 65536 lets samples reach 65535.
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(65536));
    std::vector<cv::Mat> before;
    cv::split(image, before);
    ASSERT_TRUE(profile.apply(image));
    std::vector<cv::Mat> after;
    cv::split(image, after);
    EXPECT_TRUE(equal(after[3], before[3]));
    // Shows that the colours were really processed; otherwise an apply() that did nothing would
    // also keep the fourth channel.
    EXPECT_FALSE(equal(after[0], before[0]));
}

TEST(ApplyProfile, StripesAndRegionsGiveTheSameResultAsOneRun)
{
    const CameraProfile profile = profileWith(hueTurn(20), 0.5f);
    cv::Mat source(300, 200, CV_16UC3);
    cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(65536));

    cv::Mat parallel = source.clone();
    ASSERT_TRUE(profile.apply(parallel));
    cv::Mat single = source.clone();
    // One call over all rows is the reference. Each pixel's result must depend on that pixel
    // alone, or the way rows are divided would show.
    ParallelLUT(&single, &profile)(cv::Range(0, single.rows));
    EXPECT_TRUE(equal(parallel, single));

    // A region of a larger image: rows are not contiguous; only the region changes.
    cv::Mat whole = source.clone();
    // The region is a view on the larger image's pixels, so applying to it writes into whole. It
    // is 100 of 200 columns wide, which leaves a gap between the end of one row and the start of
    // the next.
    cv::Mat region = whole(cv::Rect(30, 40, 100, 200));
    ASSERT_FALSE(region.isContinuous());
    ASSERT_TRUE(profile.apply(region));
    EXPECT_TRUE(equal(region, parallel(cv::Rect(30, 40, 100, 200))));
    // Putting the source pixels back into the rectangle must restore the source completely; any
    // pixel written beside the region would remain different.
    cv::Mat outside = whole.clone();
    source(cv::Rect(30, 40, 100, 200)).copyTo(outside(cv::Rect(30, 40, 100, 200)));
    EXPECT_TRUE(equal(outside, source));
}

TEST(HueSatMap, AppliesToPlanesAndSkipsNegativePixels)
{
    std::vector<float> turn(6 * 2 * 3);
    for (std::size_t i = 0; i < turn.size(); i += 3)
        turn[i] = 60, turn[i + 1] = 1, turn[i + 2] = 1;
    HSVData map;
    ASSERT_TRUE(map.load(QVector3D(6, 2, 1), turn.data(), unsigned(turn.size())));

    // Read down the three planes, the pixels are red, blue, and one with a red channel of -1.
    std::array<float, 3> red{65535, 0, -1};
    std::array<float, 3> green{0, 0, 0};
    std::array<float, 3> blue{0, 65535, 0};
    // An unloaded profile is enough, since the table is passed in. No tone curve takes part
    // either, so full channels stay at 65535 and do not become 65530.
    const CameraProfile profile;
    profile.applyHueSatMap(red.data(), green.data(), blue.data(), QSize(3, 1), map);
    EXPECT_FLOAT_EQ(red[0], 65535); // red to yellow
    EXPECT_FLOAT_EQ(green[0], 65535);
    EXPECT_FLOAT_EQ(blue[0], 0);
    EXPECT_FLOAT_EQ(red[1], 65535); // blue to magenta
    EXPECT_FLOAT_EQ(blue[1], 65535);
    EXPECT_EQ(red[2], -1); // a negative channel leaves the pixel

    profile.applyHueSatMap(red.data(), green.data(), blue.data(), QSize(0, 1), map);
    EXPECT_FLOAT_EQ(green[0], 65535);
}

TEST(HueSatMap, IdentityKeepsEveryColourAndShiftsWrapByWholeTurns)
{
    struct Case { const char *name; float degrees; std::array<float, 3> in, out; };
    // With 0 degrees the table is an identity and the pixel must come back. The purples have red
    // or blue on top and green lowest; the first one has a raw hue of (0 - 32767) / 65535, about
    // -0.5 sextants, which must wrap to 5.5.
    const Case cases[] = {
        {"magenta", 0, {65535, 0, 32767}, {65535, 0, 32767}},
        {"pink", 0, {65535, 20000, 40000}, {65535, 20000, 40000}},
        {"reddish_purple", 0, {30000, 10000, 20000}, {30000, 10000, 20000}},
        {"bluish_purple", 0, {20000, 5000, 30000}, {20000, 5000, 30000}},
        {"full_magenta", 0, {65535, 0, 65535}, {65535, 0, 65535}},
        {"orange", 0, {65535, 30000, 0}, {65535, 30000, 0}},
        {"red", 0, {65535, 0, 0}, {65535, 0, 0}},
        {"green", 0, {0, 65535, 0}, {0, 65535, 0}},
        {"blue", 0, {0, 0, 65535}, {0, 0, 65535}},
        {"grey", 0, {30000, 30000, 30000}, {30000, 30000, 30000}},
        {"black", 0, {0, 0, 0}, {0, 0, 0}},
        {"white", 0, {65535, 65535, 65535}, {65535, 65535, 65535}},
        // Three turns and 60 degrees either way land where 60 degrees lands.
        {"red_turned_1140_degrees", 1140, {65535, 0, 0}, {65535, 65535, 0}},
        {"blue_turned_minus_1020_degrees", -1020, {0, 0, 65535}, {65535, 0, 65535}},
    };
    const CameraProfile profile;
    for (const Case &c : cases) {
        const profilewriter::LookTable turn = hueTurn(c.degrees);
        HSVData map;
        ASSERT_TRUE(map.load(QVector3D(turn.hueDivisions, turn.satDivisions, turn.valDivisions), turn.entries.data(),
                             unsigned(turn.entries.size())));
        std::array<float, 3> rgb = c.in;
        profile.applyHueSatMap(&rgb[0], &rgb[1], &rgb[2], QSize(1, 1), map);
        // A tolerance of one 16-bit step absorbs the float rounding of the conversion to HSV and
        // back.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.out[i], 1.0) << c.name << " channel " << i;
    }
}

} // namespace
