/*
 * Runs the same pseudo-random planes, strips and blocks through the four-lane and the eight-lane
 * block transforms and requires bit-identical results. One helper performs the forward and inverse
 * steps for a given width and gathers every output; the test calls it once per implementation and
 * compares the two sets. The generator is seeded from the width alone, so both runs draw the same
 * numbers in the same order.
 */
#include "blocktransforms.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace filterworks;

namespace {

constexpr int kFirstRow = 3;

// What each transform makes of random inputs that depend only on the plane's width.
struct Outputs {
    std::vector<float> forwardStrip;
    std::vector<Block> blocks;   // of forwardStrip, one per column
    std::vector<float> inverseStrip;
    cv::Mat sum;
};

std::vector<float> randomStrip(cv::RNG &rng, int width)
{
    std::vector<float> strip(size_t(kBlockSide) * width);
    for (float &v : strip)
        v = rng.uniform(-1.0f, 1.0f);
    return strip;
}

// Needs width to be at least kBlockSide, or the block count below goes negative. The plane has
// spare rows above and below the strip.
Outputs transformed(const BlockTransforms &transforms, int width)
{
    cv::RNG rng(width);
    const cv::Size size(width, kFirstRow + kBlockSide + 2);
    cv::Mat plane(size, CV_32F);
    rng.fill(plane, cv::RNG::UNIFORM, -1.0, 1.0);

    Outputs out;
    out.forwardStrip.resize(size_t(kBlockSide) * width);
    transforms.verticalForward(plane, kFirstRow, out.forwardStrip);
    out.blocks.resize(width - kBlockSide + 1);
    for (int x = 0; x + kBlockSide <= width; ++x)
        transforms.horizontalForward(out.forwardStrip, width, x, out.blocks[x]);

    // Random starting contents reveal an inverse that overwrites instead of adding.
    out.inverseStrip = randomStrip(rng, width);
    for (int x = 0; x + kBlockSide <= width; ++x) {
        Block coeffs;
        for (float &c : coeffs)
            c = rng.uniform(-1.0f, 1.0f);
        transforms.horizontalInverseAdd(coeffs, rng.uniform(0.1f, 1.0f), width, x, out.inverseStrip);
    }
    out.sum.create(size, CV_32F);
    rng.fill(out.sum, cv::RNG::UNIFORM, -1.0, 1.0);
    transforms.verticalInverseAdd(out.inverseStrip, kFirstRow, out.sum);
    return out;
}

template<typename T>
bool sameBits(const std::vector<T> &a, const std::vector<T> &b)
{
    // The size check comes first so that memcmp stays inside both arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

} // namespace

TEST(BlockTransforms, WideFormsGiveTheNarrowFormsBits)
{
    const BlockTransforms *wide = eightLaneTransforms();
    if (!wide)
        GTEST_SKIP() << "no AVX on this CPU";
    for (int width : {9, 13, 30, 43}) {
        SCOPED_TRACE(width);
        const Outputs narrow = transformed(fourLaneTransforms(), width);
        const Outputs eight = transformed(*wide, width);
        EXPECT_TRUE(sameBits(narrow.forwardStrip, eight.forwardStrip));
        EXPECT_TRUE(sameBits(narrow.blocks, eight.blocks));
        EXPECT_TRUE(sameBits(narrow.inverseStrip, eight.inverseStrip));
        // memcmp runs across row ends, so neither matrix may have gaps between rows.
        ASSERT_TRUE(narrow.sum.isContinuous() && eight.sum.isContinuous());
        EXPECT_EQ(std::memcmp(narrow.sum.data, eight.sum.data, narrow.sum.total() * sizeof(float)), 0);
    }
}
