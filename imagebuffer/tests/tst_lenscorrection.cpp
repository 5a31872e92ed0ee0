/*
 * Checks a lens correction driven by image metadata. Construction looks up the camera and then the
 * lens; apply() corrects a region in the caller's matrix and may cut it smaller, and fillRoi()
 * widens a region, to at least 512 pixels each way where the image allows. If the lookup fails,
 * both leave their input as it was. Regions are relative to the top left of an origin rectangle,
 * and an empty origin means image coordinates.
 */
#include <pixbuffer/lenscorrection.h>

#include "casenames.h"
#include "messagecapture.h"

#include <metadata/vexiftoolmetadata.h>


#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>

#include <opencv2/imgproc.hpp>

#include <thread>

namespace {

// A quarter of the Canon EOS 5D Mark II frame keeps maps and images small.
const QSize kSize(1404, 936);

// A null pointer leaves its tag out, while an empty string still adds the tag with a blank value;
// the lookup cases rely on this difference.
VExifToolMetadata metadata(const char *make, const char *model, const char *lensModel, double focal)
{
    QMap<QString, QVariant> map;
    if (make)
        map.insert("EXIF:Make", QString::fromUtf8(make));
    if (model)
        map.insert("EXIF:Model", QString::fromUtf8(model));
    if (lensModel)
        map.insert("EXIF:LensModel", QString::fromUtf8(lensModel));
    map.insert("EXIF:FocalLength", focal);
    map.insert("EXIF:FNumber", 8.0);
    return VExifToolMetadata(map);
}

// A smooth, asymmetric test scene.
cv::Mat scene(QSize size)
{
    // The first channel rises with x and the second with y, so a shift in either direction changes
    // the pixels, while the smooth slopes keep interpolation errors small.
    cv::Mat m(size.height(), size.width(), CV_32FC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3f>(y, x) = cv::Vec3f(0.2f + 0.6f * x / m.cols, 0.2f + 0.6f * y / m.rows,
                                              0.5f + 0.3f * std::sin(x * 0.01f + y * 0.02f));
    return m;
}

// The three names go to metadata(), where null means no tag. The message is what construction has
// to log, on success as well as on failure.
struct LookupCase {
    const char *name;
    const char *make;
    const char *model;
    const char *lens;
    bool initialized;
    const char *message;
};

const LookupCase kLookupCases[] = {
    {"known_pair", "Canon", "Canon EOS 5D Mark II", "EF24-70mm f/2.8L USM", true, "Found camera lens:"},
    {"unknown_camera", "Nobody", "Camera 3000", "EF24-70mm f/2.8L USM", false,
     "No camera found from metadata, cannot do lens correction"},
    {"empty_make", "", "Canon EOS 5D Mark II", "EF24-70mm f/2.8L USM", false,
     "No camera found from metadata, cannot do lens correction"},
    {"no_make_no_model", nullptr, nullptr, "EF24-70mm f/2.8L USM", false,
     "No camera found from metadata, cannot do lens correction"},
    {"no_lens_tags", "Canon", "Canon EOS 5D Mark II", nullptr, false,
     "No lens found for camera, cannot do lens correction"},
    {"unknown_lens", "Canon", "Canon EOS 5D Mark II", "Imaginary 13mm f/0.7", false,
     "No lens found for camera, cannot do lens correction"},
};

class LensLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LensLookup, FindsCameraAndLensOrStaysUninitialized)
{
    const LookupCase &c = GetParam();
    MessageCapture log;
    const LensCorrection lc(metadata(c.make, c.model, c.lens, 24.0), kSize);
    EXPECT_EQ(lc.initialized(), c.initialized);
    EXPECT_TRUE(log.contains(c.message)) << log.messages().join('\n').toStdString();
    if (!c.initialized) {
        // Refuses its work and leaves everything as it was.
        cv::Mat m = scene(QSize(64, 48));
        const cv::Mat before = m.clone();
        // Opened after construction, so the count covers apply() alone.
        MessageCapture refusal;
        lc.apply(m, QSize(64, 48), QRect(0, 0, 64, 48), QRect());
        EXPECT_EQ(refusal.count("Lens correction is not initialized. Not applying lens correction."), 1);
        EXPECT_EQ(cv::norm(m, before, cv::NORM_INF), 0.0);
        // The region comes back unshifted although an origin is passed: a refusal does not
        // translate either.
        EXPECT_EQ(lc.fillRoi(QRect(5, 6, 70, 80), QSize(), QRect(1, 1, 2, 2)), QRect(5, 6, 70, 80));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LensLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LensCorrection, DatabaseIsCreatedOnceAcrossThreads)
{
    MessageCapture log;
    std::vector<std::thread> threads;
    // Threads add to this in parallel, so it is atomic. It stays 0 because the lens name is
    // unknown, while the camera is found in each of the six runs.
    std::atomic<int> found{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&found] {
            const LensCorrection lc(metadata("Canon", "Canon EOS 5D Mark II", "Imaginary 13mm f/0.7", 24.0),
                                    QSize(64, 48));
            found += lc.initialized() ? 1 : 0;
        });
    }
    for (std::thread &t : threads)
        t.join();
    // Once per process: here, or already by an earlier case of this program.
    EXPECT_LE(log.count("Loaded lensfun database from"), 1);
    EXPECT_EQ(log.count("Found camera model:"), 6);
    EXPECT_EQ(found, 0);
}

TEST(LensCorrection, LensWithoutGeometryCalibrationChangesNothing)
{
    // This lens has only vignetting data: the maps hold every pixel in place and nothing is cut.
    const LensCorrection lc(metadata("Canon", "Canon EOS 5D Mark II", "Tamron AF 80-210mm f/4.5-5.6 280D", 200.0),
                            kSize);
    ASSERT_TRUE(lc.initialized());
    const cv::Mat source = scene(kSize);
    cv::Mat m = source.clone();
    lc.apply(m, kSize, QRect(0, 0, kSize.width(), kSize.height()), QRect());
    ASSERT_EQ(m.size(), source.size());
    // Resampling floating point pixels need not return identical values, so a tiny difference is
    // allowed.
    EXPECT_LT(cv::norm(m, source, cv::NORM_INF), 1e-3);

    // The fill area grows to 512 x 512 from the region (lensfun's rounding noise may add a pixel).
    const QRect fill = lc.fillRoi(QRect(100, 100, 100, 100), QSize(), QRect());
    EXPECT_EQ(fill.size(), QSize(512, 512));
    EXPECT_LE(std::abs(fill.left() - 100) + std::abs(fill.top() - 100), 2);
    EXPECT_EQ(lc.fillRoi(QRect(0, 0, 100, 100), QSize(), QRect()), QRect(0, 0, 512, 512));
}

TEST(LensCorrection, FillRoiStaysInsideSmallImages)
{
    const QSize small(300, 300);
    const LensCorrection lc(metadata("Canon", "Canon EOS 5D Mark II", "Tamron AF 80-210mm f/4.5-5.6 280D", 200.0),
                            small);
    ASSERT_TRUE(lc.initialized());
    // An extent of 512 does not fit into 300, so the fill area becomes the whole image.
    EXPECT_EQ(lc.fillRoi(QRect(100, 100, 100, 100), QSize(), QRect()), QRect(0, 0, 300, 300));
    // Regions reaching outside the image are clipped; regions wholly outside come back as they are.
    EXPECT_EQ(lc.fillRoi(QRect(250, 250, 200, 200), QSize(), QRect()), QRect(0, 0, 300, 300));
    EXPECT_EQ(lc.fillRoi(QRect(400, 400, 10, 10), QSize(), QRect()), QRect(400, 400, 10, 10));

    cv::Mat m = scene(QSize(50, 50));
    const cv::Mat before = m.clone();
    lc.apply(m, small, QRect(500, 500, 50, 50), QRect());
    EXPECT_EQ(cv::norm(m, before, cv::NORM_INF), 0.0);
}

// Shares one correction object among its tests: built before the first, deleted after the last. A
// test must therefore not leave it changed, and the two static functions own the raw pointer.
class WideAngleCorrection : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_lc = new LensCorrection(metadata("Canon", "Canon EOS 5D Mark II", "EF24-70mm f/2.8L USM", 24.0), kSize);
    }
    static void TearDownTestSuite()
    {
        delete s_lc;
        s_lc = nullptr;
    }
    static LensCorrection *s_lc;
};

LensCorrection *WideAngleCorrection::s_lc = nullptr;

TEST_F(WideAngleCorrection, CutKeepsOnlyImageContentOnEverySide)
{
    ASSERT_TRUE(s_lc->initialized());
    // Uniformly white, so a sample that mixes in black from outside the image falls below 1.
    cv::Mat m(kSize.height(), kSize.width(), CV_32FC3, cv::Scalar::all(1.0));
    s_lc->apply(m, kSize, QRect(0, 0, kSize.width(), kSize.height()), QRect());
    ASSERT_FALSE(m.empty());
    EXPECT_LE(m.cols, kSize.width());
    EXPECT_LE(m.rows, kSize.height());
    // Integer arithmetic gives limits of 1263 columns and 842 rows, and more than that must
    // survive the cut.
    EXPECT_GT(m.cols, kSize.width() * 9 / 10);
    EXPECT_GT(m.rows, kSize.height() * 9 / 10);
    // No black left at any edge: every kept pixel was sampled from inside the image.
    for (const cv::Mat &edge : {m.row(0), m.row(m.rows - 1), m.col(0), m.col(m.cols - 1)}) {
        double lo = 0;
        // minMaxLoc takes a single channel here, so reshape lays the three side by side and the
        // minimum covers them all.
        cv::minMaxLoc(edge.reshape(1), &lo);
        EXPECT_GT(lo, 0.9);
    }
}

TEST_F(WideAngleCorrection, RegionMatchesWholeImageCorrection)
{
    ASSERT_TRUE(s_lc->initialized());
    const cv::Mat source = scene(kSize);
    cv::Mat whole = source.clone();
    s_lc->apply(whole, kSize, QRect(0, 0, kSize.width(), kSize.height()), QRect());

    // The region in caller coordinates, relative to an origin.
    const QRect origin(200, 100, 10, 10);
    const QRect region(300, 200, 400, 300); // image coordinates (500, 300) to (899, 599)
    const QRect inImage = region.translated(origin.topLeft());
    // Cloned because apply() may write into the matrix it gets, and a plain submatrix would share
    // its pixels with source.
    cv::Mat part = source(cv::Rect(inImage.x(), inImage.y(), inImage.width(), inImage.height())).clone();
    s_lc->apply(part, kSize, region, origin);
    ASSERT_FALSE(part.empty());
    ASSERT_LE(part.cols, region.width());

    // Away from the region's edges, where the source is complete, both agree.
    const cv::Rect inner(40, 40, part.cols - 80, part.rows - 80);
    // Both results are indexed from their own top left corner, so they agree only if they stay
    // aligned there. A shift by one column would change the first channel by 0.6 / 1404, about
    // 0.0004, which is above the tolerance.
    const cv::Mat expected = whole(cv::Rect(inImage.x() + inner.x, inImage.y() + inner.y, inner.width, inner.height));
    EXPECT_LT(cv::norm(part(inner), expected, cv::NORM_INF), 1e-4);
}

TEST_F(WideAngleCorrection, ConcurrentCallsAgreeWithSerialOnes)
{
    const cv::Mat source = scene(kSize);
    const QRect region(200, 150, 600, 400);
    cv::Mat serial = source(cv::Rect(200, 150, 600, 400)).clone();
    s_lc->apply(serial, kSize, region, QRect());
    const QRect serialFill = s_lc->fillRoi(region, QSize(), QRect());

    // Sized up front so that each thread writes only to its own elements without a lock; growing
    // the vectors meanwhile would move them.
    std::vector<cv::Mat> results(4);
    std::vector<QRect> fills(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes it while threads run.
        threads.emplace_back([&, i] {
            results[i] = source(cv::Rect(200, 150, 600, 400)).clone();
            s_lc->apply(results[i], kSize, region, QRect());
            fills[i] = s_lc->fillRoi(region, QSize(), QRect());
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        // Sizes are asserted first, as cv::norm throws when they differ. The pixels must then
        // match exactly, without a tolerance.
        ASSERT_EQ(results[i].size(), serial.size());
        EXPECT_EQ(cv::norm(results[i], serial, cv::NORM_INF), 0.0);
        EXPECT_EQ(fills[i], serialFill);
    }
}

TEST_F(WideAngleCorrection, FillCoversRegionAndStaysInImage)
{
    const QRect image(0, 0, kSize.width(), kSize.height());
    // The last region is flush with the bottom right corner (1300 + 104 = 1404, 800 + 136 = 936),
    // so its fill area can reach 512 only by growing left and up.
    for (const QRect &region : {QRect(0, 0, 100, 100), QRect(600, 400, 50, 50), QRect(1300, 800, 104, 136)}) {
        const QRect fill = s_lc->fillRoi(region, QSize(), QRect());
        EXPECT_TRUE(fill.contains(region)) << fill.x() << "," << fill.y() << " " << fill.width() << "x" << fill.height();
        EXPECT_TRUE(image.contains(fill)) << fill.x() << "," << fill.y() << " " << fill.width() << "x" << fill.height();
        EXPECT_GE(fill.width(), 512);
        EXPECT_GE(fill.height(), 512);
    }
}

TEST_F(WideAngleCorrection, WrongChannelCountIsRefused)
{
    cv::Mat grey(kSize.height(), kSize.width(), CV_32FC1, cv::Scalar(0.5));
    const cv::Mat before = grey.clone();
    // Runs before the capture starts, so the message expected below must come from a later call.
    s_lc->applyCorrection(nullptr, nullptr, grey, kSize, QRect());
    MessageCapture log;
    s_lc->apply(grey, kSize, QRect(0, 0, kSize.width(), kSize.height()), QRect());
    EXPECT_EQ(grey.channels(), 1);
    // Without camera and lens the answer is a null rectangle, unlike fillRoi() on an uninitialized
    // object, which returns the region itself.
    EXPECT_EQ(s_lc->findFillRoi(nullptr, nullptr, QSize(), QRect(0, 0, 10, 10)), QRect());
    EXPECT_TRUE(log.contains("Null camera or lens passed to lens correction"));
}

} // namespace
