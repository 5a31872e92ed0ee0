#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace filterworks {

// Side of a DCT block.
constexpr int kBlockSide = 8;
using Block = std::array<float, kBlockSide * kBlockSide>;

// The orthonormal 8x8 DCT-II of a plane's blocks, made in two steps: the vertical transform turns
// 8 pixel rows of a plane into a strip of 8 rows of vertical coefficients as wide as the plane, and
// the horizontal transforms take the block at column x of such a strip. Every lane width gives the
// same bits.
struct BlockTransforms {
    // strip[k * width + x] = sum_n c[k][n] plane(row0 + n, x).
    void (*verticalForward)(const cv::Mat &plane, int row0, std::vector<float> &strip);
    void (*horizontalForward)(const std::vector<float> &strip, int width, int x, Block &out);
    // Adds weight * (horizontal inverse of `coeffs`) into the strip.
    void (*horizontalInverseAdd)(const Block &coeffs, float weight, int width, int x, std::vector<float> &strip);
    // Adds the vertical inverse of the strip into the 8 rows from `row0` of `sum`.
    void (*verticalInverseAdd)(const std::vector<float> &strip, int row0, cv::Mat &sum);
};

const BlockTransforms &fourLaneTransforms();
// Null on a CPU without AVX.
const BlockTransforms *eightLaneTransforms();
// The widest this CPU runs.
const BlockTransforms &blockTransforms();

} // namespace filterworks
