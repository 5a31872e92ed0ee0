/*
 * Checks how a parsed frame chooses its camera profile and what applying that profile does to an
 * image. The tag map picks the profile from the test collection, a linear DNG replaces its
 * matrices and illuminants with its own, and the baseline exposure comes from the image's tags or
 * else from the profile's ISO table. The same map goes to parse and then to the profile call,
 * except where a test parses without tags. Brightness is checked by comparing one grey pixel
 * between runs.
 */
#include "rawtestsupport.h"

#include <messagecapture.h>

#include <gtest/gtest.h>

#include <limits>

using namespace rawtest;

namespace {

// The test resources hold a profile for this camera: baseline exposure 0 EV at ISO 100, 1 EV at 200.
QVariantMap testCamera(int iso)
{
    return {{"EXIF:UniqueCameraModel", "Varnel Test Camera"}, {"EXIF:Make", "Varnel"},
            {"EXIF:Model", "Test Camera"}, {"EXIF:ISO", iso}};
}

// A linear DNG record with colour data of its own.
std::unique_ptr<libraw_data_t> linearDng()
{
    auto raw = bayerRecord(0);
    raw->idata.dng_version = 0x01040000;
    auto &first = raw->color.dng_color[0];
    auto &second = raw->color.dng_color[1];
    first.illuminant = 17;
    second.illuminant = 21;
    first.colormatrix[0][0] = 0.6722f;
    first.colormatrix[0][1] = -0.2418f;
    first.colormatrix[3][0] = 9.0f; // a fourth row is not taken over
    second.colormatrix[2][2] = 1.25f;
    first.forwardmatrix[2][2] = 0.5f;
    // Read straight through as nine floats, the twelve would put this 9 in the first entry of the
    // second row and miss the 0.5 set above.
    first.forwardmatrix[0][3] = 9.0f; // nor a fourth column
    return raw;
}

// Numerators of a matrix whose entries are all ten-thousandths (else empty).
std::vector<int> tenThousandths(const QList<impl::RationalValue<int>> &matrix)
{
    std::vector<int> out;
    for (const auto &value : matrix) {
        // One differing denominator empties the result, so the comparison with the expected
        // numerators fails. Values must not be reduced: 1.25 has to be 12500/10000, not 5/4, and
        // zero has to be 0/10000.
        if (value.denominator != 10000)
            return {};
        out.push_back(value.numerator);
    }
    return out;
}

using Entries = std::vector<int>;

TEST(CameraProfileChoice, CameraWithoutProfileGivesAnInvalidOne)
{
    const auto data = parsed(*bayerRecord(0x94949494));
    // Created after the parse, so the log holds only what the profile lookup writes.
    MessageCapture log;
    const CameraProfile profile = data->getCameraProfile(metadataOf());
    EXPECT_FALSE(profile.isValid());
    EXPECT_TRUE(log.contains("Could not load camera profile: \"\""));
    EXPECT_FALSE(log.contains("Loading camera profile:"));
}

TEST(CameraProfileChoice, LoadsTheCollectionsProfileOfTheCamera)
{
    const auto data = parsed(*bayerRecord(0x94949494));
    MessageCapture log;
    const CameraProfile profile = data->getCameraProfile(metadataOf(testCamera(100)));
    ASSERT_TRUE(profile.isValid());
    EXPECT_TRUE(log.contains("Loaded camera profile: \"Varnel Test Camera\""));
    // value(0) gives a default entry if the list is empty, so a profile without a matrix fails the
    // check instead of reading out of range.
    EXPECT_EQ(profile.data().colorMatrix1.value(0).numerator, 8000);
}

TEST(CameraProfileChoice, LinearDngTakesItsOwnMatricesAndIlluminants)
{
    const auto raw = linearDng();
    QVariantMap map = testCamera(100);
    map.insert("EXIF:PhotometricInterpretation", 34892);
    const auto data = parsed(*raw, map);
    MessageCapture log;
    const CameraProfile profile = data->getCameraProfile(metadataOf(map));
    EXPECT_TRUE(profile.isValid());
    EXPECT_TRUE(log.contains("Using native DNG information instead of camera profile defaults"));
    const CameraProfileData &d = profile.data();
    // The collection's profile has 8000 in the first entry, as the test above shows, so 6722
    // proves that the DNG's matrix took its place.
    EXPECT_EQ(tenThousandths(d.colorMatrix1), (Entries{6722, -2418, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(tenThousandths(d.colorMatrix2), (Entries{0, 0, 0, 0, 0, 0, 0, 0, 12500}));
    EXPECT_EQ(tenThousandths(d.forwardMatrix1), (Entries{0, 0, 0, 0, 0, 0, 0, 0, 5000}));
    EXPECT_EQ(d.calibrationIlluminant1, 17u);
    EXPECT_EQ(d.calibrationIlluminant2, 21u);

    // Without a profile in the collection the DNG's data is set all the same; still invalid.
    QVariantMap unknown{{"EXIF:PhotometricInterpretation", 34892}};
    const auto orphan = parsed(*raw, unknown);
    const CameraProfile none = orphan->getCameraProfile(metadataOf(unknown));
    // Filled profile data doesn't imply a valid profile, so callers have to ask isValid().
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.data().calibrationIlluminant2, 21u);
}

// Mid grey through the test camera's profile with the image's metadata.
cv::Vec3w appliedGrey(const QVariantMap &map, bool *applied)
{
    // The record stays in a local so that it outlives both the parse and the applied profile.
    const auto raw = bayerRecord(0x94949494);
    const auto data = parsed(*raw, map);
    cv::Mat image(4, 4, CV_16UC3, cv::Scalar::all(30000));
    *applied = data->applyCameraProfile(image, metadataOf(map));
    // The image is uniform, so one pixel stands for it. Vec3w matches the three 16-bit channels of
    // CV_16UC3.
    return image.at<cv::Vec3w>(2, 2);
}

TEST(CameraProfileApply, BaselineExposureComesFromTheImageOrTheIsoTable)
{
    bool applied = false;
    const cv::Vec3w iso100 = appliedGrey(testCamera(100), &applied);
    EXPECT_TRUE(applied);
    const cv::Vec3w iso200 = appliedGrey(testCamera(200), &applied);
    // ISO 200 adds 1 EV from the table. Only a clear margin is required, not an exact doubling.
    EXPECT_GT(iso200[1], iso100[1] + 5000); // one stop brighter
    QVariantMap ownExposure = testCamera(200);
    ownExposure.insert("EXIF:BaselineExposure", 0.0);
    // A stated exposure of 0 counts as given: it overrides the table's 1 EV and yields the same
    // pixel as ISO 100.
    EXPECT_EQ(appliedGrey(ownExposure, &applied), iso100);
}

TEST(CameraProfileApply, ExposureThatIsNoFiniteNumberCountsAsNone)
{
    bool applied = false;
    // ISO 200 is needed here because its table value is 1 EV. At ISO 100 the table gives 0 EV, and
    // falling back to it would look the same as treating the bad value as zero.
    const cv::Vec3w iso200 = appliedGrey(testCamera(200), &applied);
    for (const QVariant &stated : {QVariant(QStringLiteral("inf")), QVariant(QStringLiteral("-inf")),
                                   QVariant(QStringLiteral("nan")), QVariant(QStringLiteral("undef")),
                                   QVariant(std::numeric_limits<double>::infinity())}) {
        // Adds the current value to a failure message, since one assertion serves the whole loop.
        SCOPED_TRACE(stated.toString().toStdString());
        QVariantMap camera = testCamera(200);
        camera.insert("EXIF:BaselineExposure", stated);
        EXPECT_EQ(appliedGrey(camera, &applied), iso200);
    }
}

TEST(CameraProfileApply, WithoutProfileLeavesTheImage)
{
    // Starts as true so that the false expected below can only come from the call.
    bool applied = true;
    EXPECT_EQ(appliedGrey({}, &applied), cv::Vec3w(30000, 30000, 30000));
    EXPECT_FALSE(applied);
}

} // namespace
