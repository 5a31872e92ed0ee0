#include "measures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace enginequality;

namespace {

constexpr int kSide = 256;

// A smooth sky: a gentle colour gradient, 8-bit RGB.
cv::Mat sky()
{
    cv::Mat rgb(kSide, kSide, CV_8UC3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(90 + y / 8), cv::saturate_cast<uchar>(130 + x / 16), 200);
    }
    return rgb;
}

std::vector<cv::Rect> allBlocks()
{
    std::vector<cv::Rect> blocks;
    for (int y = 0; y + 16 <= kSide; y += 16) {
        for (int x = 0; x + 16 <= kSide; x += 16)
            blocks.emplace_back(x, y, 16, 16);
    }
    return blocks;
}

// `reference` plus a chroma-only error (red against blue) of RMS `rms`, white or smoothed by a
// Gaussian of `spread` pixels, or the same error on all three channels (luma only).
cv::Mat withError(const cv::Mat &reference, double rms, double spread, bool lumaOnly)
{
    cv::Mat error(reference.size(), CV_32F);
    cv::RNG(3).fill(error, cv::RNG::NORMAL, 0.0, 1.0);
    if (spread > 0.0)
        cv::GaussianBlur(error, error, cv::Size(), spread);
    cv::Scalar mean, dev;
    cv::meanStdDev(error, mean, dev);
    error *= rms / dev[0];
    cv::Mat f;
    reference.convertTo(f, CV_32FC3);
    std::vector<cv::Mat> c;
    cv::split(f, c);
    c[0] += error;
    c[1] += lumaOnly ? error : cv::Mat::zeros(error.size(), CV_32F);
    c[2] += lumaOnly ? error : -error;
    cv::merge(c, f);
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

} // namespace

struct BlotchCase {
    const char *name;
    double spread;   // 0: white
    bool lumaOnly;
    double low, high;   // expected blotchiness
};

class Blotchiness : public ::testing::TestWithParam<BlotchCase> {};

// Colour blotches a few pixels wide count in full; fine colour grain, luma noise and the
// reference's own gradient barely.
TEST_P(Blotchiness, CountsLowFrequencyChromaOnly)
{
    const BlotchCase &c = GetParam();
    const cv::Mat reference = sky();
    const double value = chromaBlotchiness(withError(reference, 6.0, c.spread, c.lumaOnly), reference, allBlocks());
    EXPECT_GE(value, c.low);
    EXPECT_LE(value, c.high);
}

INSTANTIATE_TEST_SUITE_P(Cases, Blotchiness,
                         ::testing::Values(BlotchCase{"blotches", 3.0, false, 3.0, 8.5},
                                           BlotchCase{"fineGrain", 0.0, false, 0.0, 1.5},
                                           BlotchCase{"lumaNoise", 3.0, true, 0.0, 0.2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Blotchiness, NoneWithoutError)
{
    const cv::Mat reference = sky();
    EXPECT_DOUBLE_EQ(chromaBlotchiness(reference, reference, allBlocks()), 0.0);
}
