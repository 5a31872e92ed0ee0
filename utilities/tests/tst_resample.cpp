/*
 * Feeds smooth ramps through CvUtils::resize and CvUtils::upsample and checks output size, border
 * handling, filter values and refusal of bad input. The filter is examined twice: through whole
 * images, against cv::remap and against the source itself, and directly through the rows that
 * createWeights returns. Upsample is then compared with a chain of resize calls, since it is
 * expected to work in steps. The size tables hold the rounding and cropping rules that both
 * functions have to keep.
 */
#include <pixkit/cvutils.h>

#include "casenames.h"
#include "messagecapture.h"

#include <gtest/gtest.h>

#include <utility>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numeric>

namespace {

// Each channel is linear in x and y with its own slope, so interpolation has an exact answer and
// mixed-up channels would differ.
cv::Mat ramp(int rows, int cols)
{
    cv::Mat m(rows, cols, CV_32FC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3f>(y, x) = cv::Vec3f(x * 0.01f, y * 0.02f, (x + y) * 0.005f);
    return m;
}

struct SizeCase {
    const char *name;
    cv::Size in;
    double scaleX;
    // Zero or a negative value means the vertical scale follows scaleX.
    double scaleY;
    // Zero means no bound. The height bound comes before the width bound, the reverse of cv::Size.
    int maxHeight;
    int maxWidth;
    cv::Size expected;
};

// Sizes round up: 3 * 1.5 = 4.5 gives 5, and 2131 * sqrt(3) = 3691.0003 gives 3692. 50 * 1.1 lands
// just above 55 in double arithmetic and so gives 56. A bound cuts only its own side: 200 x 100
// with width bound 150 becomes 150 x 100.
const SizeCase kSizeCases[] = {
    {"vertical_follows", {100, 50}, 2.0, 0.0, 0, 0, {200, 100}},
    {"negative_vertical_follows", {100, 50}, 2.0, -1.0, 0, 0, {200, 100}},
    {"rounds_up", {3, 3}, 1.5, 1.5, 0, 0, {5, 5}},
    {"width_bound", {100, 50}, 2.0, 2.0, 0, 150, {150, 100}},
    {"height_bound", {100, 50}, 2.0, 2.0, 60, 0, {200, 60}},
    {"half", {101, 51}, 0.5, 0.5, 0, 0, {51, 26}},
    {"one_pixel", {1, 1}, 4.0, 4.0, 0, 0, {4, 4}},
    {"float_rounding_edge", {50, 50}, 1.1, 1.1, 0, 0, {56, 56}},
    {"sqrt3", {2131, 3}, std::sqrt(3.0), 1.0, 0, 0, {3692, 3}},
};

class ResampleSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleSize, GivesExpectedSize)
{
    const SizeCase &c = GetParam();
    const cv::Mat out = CvUtils::resize(ramp(c.in.height, c.in.width), c.scaleX, c.scaleY, c.maxHeight, c.maxWidth,
                                        0.33333f, 0.33333f);
    EXPECT_EQ(out.size(), c.expected);
    EXPECT_EQ(out.type(), CV_32FC3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Resample, BoundKeepsTopLeftOfUnboundedResult)
{
    const cv::Mat src = ramp(50, 100);
    const cv::Mat full = CvUtils::resize(src, 2.0, 2.0, 0, 0, 0.33333f, 0.33333f);
    const cv::Mat cut = CvUtils::resize(src, 2.0, 2.0, 0, 150, 0.33333f, 0.33333f);
    // A difference of zero shows that the bound crops the result instead of changing the scale.
    EXPECT_EQ(cv::norm(cut, full(cv::Rect(0, 0, 150, 100)), cv::NORM_INF), 0.0);
}

TEST(Resample, UnitScaleWithCatmullRomIsIdentity)
{
    const cv::Mat src = ramp(20, 30);
    // With parameters 0 and 0.5 the cubic is 1 at its centre and 0 at the other whole offsets, so
    // at unit scale each pixel meets only itself.
    EXPECT_LT(cv::norm(CvUtils::resize(src, 1.0, 1.0, 0, 0, 0.0f, 0.5f), src, cv::NORM_INF), 1e-6);
    // The default parameters soften slightly.
    EXPECT_GT(cv::norm(CvUtils::resize(src, 1.0, 1.0, 0, 0, 0.33333f, 0.33333f), src, cv::NORM_INF), 1e-4);
}

TEST(Resample, EdgesRepeatTheBorderPixel)
{
    // Edges at a constant value come out at that value: padded taps repeat the edge pixel, never zero,
    // and the last output sample never reads past the source (50 px by 1.1, 2131 px by sqrt 3).
    for (const auto &[cols, scale] : {std::pair{50, 1.1}, std::pair{2131, std::sqrt(3.0)}, std::pair{64, 2.0},
                                      std::pair{64, 0.5}}) {
        cv::Mat src = ramp(8, cols);
        // Six constant columns are enough for the widest case here: at scale 0.5 the filter
        // reaches 4 source pixels to each side. At the right end the last sample sits at 31 * 2 =
        // 62 and its taps start at column 58, the first constant one.
        src.colRange(0, 6).setTo(cv::Scalar(0.7, 0.7, 0.7));
        src.colRange(cols - 6, cols).setTo(cv::Scalar(0.3, 0.4, 0.5));
        const cv::Mat out = CvUtils::resize(src, scale, 1.0, 0, 0, 0.33333f, 0.33333f);
        ASSERT_FALSE(out.empty());
        const cv::Vec3f first = out.at<cv::Vec3f>(4, 0);
        const cv::Vec3f last = out.at<cv::Vec3f>(4, out.cols - 1);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(first[c], 0.7f, 1e-5) << cols << " x " << scale;
            EXPECT_NEAR(last[c], 0.3f + 0.1f * c, 1e-5) << cols << " x " << scale;
        }
    }
}

TEST(Resample, CatmullRomReproducesLinearRamp)
{
    const cv::Mat src = ramp(64, 64);
    const cv::Mat ours = CvUtils::resize(src, 2.0, 2.0, 0, 0, 0.0f, 0.5f);
    // Same sample grid as ours (no half-pixel offset) so the two agree on a linear ramp.
    cv::Mat map(128, 128, CV_32FC2);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            map.at<cv::Vec2f>(y, x) = cv::Vec2f(x / 2.0f, y / 2.0f);
    cv::Mat theirs;
    cv::remap(src, theirs, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // Near the border the repeated pixels bend the ramp, and there cubic and linear filters
    // disagree. The outer 4 pixels are therefore left out.
    const cv::Rect inner(4, 4, 120, 120);
    EXPECT_LT(cv::norm(ours(inner), theirs(inner), cv::NORM_INF), 1e-4);
}

TEST(Resample, RefusesBadArguments)
{
    const cv::Mat src = ramp(4, 4);
    // Zero, negative, NaN and infinite scales must each give an empty matrix and at least one
    // message.
    for (double s : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        MessageCapture log;
        EXPECT_TRUE(CvUtils::resize(src, s, 1.0, 0, 0, 0.33333f, 0.33333f).empty()) << s;
        EXPECT_TRUE(CvUtils::upsample(src, static_cast<float>(s), 0, 0, 2.0f).empty()) << s;
        EXPECT_FALSE(log.messages().isEmpty());
    }
    MessageCapture log;
    EXPECT_TRUE(CvUtils::resize(cv::Mat(4, 4, CV_8UC3), 2.0, 2.0, 0, 0, 0.33333f, 0.33333f).empty());
    EXPECT_TRUE(CvUtils::resize(cv::Mat(), 2.0, 2.0, 0, 0, 0.33333f, 0.33333f).empty());
}

struct WeightCase {
    const char *name;
    float scale;
    int radius;
};

// The radius is 2 source pixels when enlarging and 2 / scale rounded up when shrinking: 2 / 0.5 =
// 4, and 2 / 0.3 = 6.67 gives 7.
const WeightCase kWeightCases[] = {{"up2", 2.0f, 2}, {"unit", 1.0f, 2}, {"down2", 0.5f, 4}, {"down3", 0.3f, 7}};

class ResampleWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(ResampleWeights, RowsAreNormalised)
{
    const WeightCase &c = GetParam();
    int radius = 0;
    const std::vector<float> w = createWeights(17, 0.33333f, 0.33333f, c.scale, radius);
    ASSERT_EQ(radius, c.radius);
    const int taps = 2 * radius + 1;
    ASSERT_EQ(w.size(), size_t(17 * taps));
    // Each output sample owns one row of 2 * radius + 1 weights. A row that does not add up to 1
    // would make that sample brighter or darker than its source.
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(std::accumulate(w.begin() + i * taps, w.begin() + (i + 1) * taps, 0.0f), 1.0f, 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResampleWeights, ::testing::ValuesIn(kWeightCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ResampleWeights, UnitScaleTaps)
{
    int radius = 0;
    const std::vector<float> w = createWeights(1, 0.33333f, 0.33333f, 1.0f, radius);
    ASSERT_EQ(w.size(), 5u);
    // With both parameters near 1/3 the kernel is 8/9 at the centre, 1/18 at distance 1 and 0 at
    // distance 2, which adds up to 1.
    EXPECT_NEAR(w[1], 0.0556f, 1e-4f);
    EXPECT_NEAR(w[2], 0.8889f, 1e-4f);
    EXPECT_NEAR(w[3], 0.0556f, 1e-4f);
    // NaN must give 0, as does the end of the support at distance 2.
    EXPECT_EQ(MitchellNetravali(std::nanf(""), 0.3f, 0.3f), 0.0f);
    EXPECT_EQ(MitchellNetravali(2.0f, 0.3f, 0.3f), 0.0f);
}

struct UpsampleCase {
    const char *name;
    float scale;
    int maxHeight;
    int maxWidth;
    cv::Size expected;
};

// A scale of 3 is taken as two steps of sqrt(3), and each step rounds up: 100 becomes 174, then
// 301.4 becomes 302. The bound of 300 cuts off that surplus.
const UpsampleCase kUpsampleCases[] = {
    {"four_in_two_steps", 4.0f, 0, 0, {400, 400}},
    {"three_in_two_sqrt3_steps", 3.0f, 300, 300, {300, 300}},
    {"three_unbounded", 3.0f, 0, 0, {302, 302}},
    {"one_and_half", 1.5f, 0, 0, {150, 150}},
    {"down", 0.5f, 0, 0, {50, 50}},
};

class Upsample : public ::testing::TestWithParam<UpsampleCase> {};

TEST_P(Upsample, StepsAndBounds)
{
    const UpsampleCase &c = GetParam();
    const cv::Mat out = CvUtils::upsample(ramp(100, 100), c.scale, c.maxHeight, c.maxWidth, 2.0f);
    EXPECT_EQ(out.size(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Upsample, ::testing::ValuesIn(kUpsampleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Upsample, FourIsTwoStepsOfTwo)
{
    const cv::Mat src = ramp(30, 40);
    const cv::Mat twice = CvUtils::resize(CvUtils::resize(src, 2, 2, 0, 0, 0.33333f, 0.33333f), 2, 2, 0, 0,
                                          0.33333f, 0.33333f);
    // The match must be exact; a single pass at scale 4 would filter differently.
    EXPECT_EQ(cv::norm(CvUtils::upsample(src, 4.0f, 0, 0, 2.0f), twice, cv::NORM_INF), 0.0);
}

} // namespace
