#pragma once

#include <opencv2/core.hpp>

#include <array>

namespace filterworks {

// Side of the cells colour blotches are smoothed on; cells start on multiples of it from the
// plane's first row and column. Coarse camera noise also leaves blotches wider than the window of
// those cells; they are smoothed again on cells of kCoarseBlotchScale.
constexpr int kBlotchScale = 3;
constexpr int kCoarseBlotchScale = 3 * kBlotchScale;

// Luma's side of the blotch smoothing, the same for both chroma planes, per cell of the denoised
// luma: its cell means (`cells`), their mean and variance over the smoothing's window, luma's noise
// power (`noise`), and how flat luma is against it beyond a plane (`flatness`: 1 where the
// smoothing acts in full, 0 where not at all), so a steadily brightening sky counts as flat.
struct BlotchLuma {
    cv::Mat cells, mean, variance, noise, flatness;
};
BlotchLuma blotchLuma(const cv::Mat &lumaCells, const cv::Mat &lumaVariance);

// Smooths the low-frequency colour blotches an 8x8 block cannot reach out of a denoised chroma
// plane where luma is flat. On cells of `scale`^2 pixels, a guided filter with the denoised
// luma as guide keeps colour edges that luma shares, and moves a cell only where the change is
// within a share of the chroma noise (`chromaVariance`, per cell), so colour beyond the noise
// stays. The change is interpolated back to the pixels. `luma` is made on the same cells.
void smoothBlotches(cv::Mat &chroma, const BlotchLuma &luma, const cv::Mat &chromaVariance, int scale);

// A per-cell plane on cells of `scale` interpolated back to the pixels of a plane of `size`.
cv::Mat cellsAtPixels(const cv::Mat &cells, cv::Size size, int scale);

// Share of the power of noise with the 8x8 DCT shape `shape` (per coefficient, row-major) that the
// mean of a cell of `scale` pixels keeps.
double cellNoiseShare(const std::array<float, 64> &shape, int scale);

// How much of a blotch cell's mean of noise with the 8x8 DCT shape `shape` (per coefficient,
// row-major) lies beyond what white noise of the same level puts there, as a share of its
// amplitude: 0 for white noise, nearing 1 for noise far coarser than a cell. Demosaicing and JPEG
// compression make camera noise coarse, so its cell means hold more than white noise's.
float coarseNoiseExcess(const std::array<float, 64> &shape);

// How far the smoothing on coarse cells may move them, as a share of the chroma noise's power:
// the power a coarse cell's mean keeps of noise with `shape` beyond what it keeps of white noise,
// over what a kBlotchScale cell's mean keeps. 0 for white noise or finer, whose coarse cells hold
// no blotches the 8x8 blocks and the fine cells leave.
float coarseBlotchReach(const std::array<float, 64> &shape);

} // namespace filterworks
