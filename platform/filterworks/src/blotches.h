#pragma once

#include <opencv2/core.hpp>

#include <array>

namespace filterworks {

// Side of the cells colour blotches are smoothed on; cells start on multiples of it from the
// plane's first row and column.
constexpr int kBlotchScale = 3;

// Luma's side of the blotch smoothing, the same for both chroma planes, per cell of the denoised
// luma: its cell means (`cells`), their mean and variance over the smoothing's window, luma's noise
// power (`noise`), and how flat luma is against it beyond a plane (`flatness`: 1 where the
// smoothing acts in full, 0 where not at all), so a steadily brightening sky counts as flat.
struct BlotchLuma {
    cv::Mat cells, mean, variance, noise, flatness;
};
BlotchLuma blotchLuma(const cv::Mat &lumaCells, const cv::Mat &lumaVariance);

// Smooths the low-frequency colour blotches an 8x8 block cannot reach out of a denoised chroma
// plane where luma is flat. On cells of kBlotchScale^2 pixels, a guided filter with the denoised
// luma as guide keeps colour edges that luma shares, and moves a cell only where the change is
// within a share of the chroma noise (`chromaVariance`, per cell), so colour beyond the noise
// stays. The change is interpolated back to the pixels.
void smoothBlotches(cv::Mat &chroma, const BlotchLuma &luma, const cv::Mat &chromaVariance);

// A per-cell plane interpolated back to the pixels of a plane of `size`.
cv::Mat cellsAtPixels(const cv::Mat &cells, cv::Size size);

// How much of a blotch cell's mean of noise with the 8x8 DCT shape `shape` (per coefficient,
// row-major) lies beyond what white noise of the same level puts there, as a share of its
// amplitude: 0 for white noise, nearing 1 for noise far coarser than a cell. Demosaicing and JPEG
// compression make camera noise coarse, so its cell means hold more than white noise's.
float coarseNoiseExcess(const std::array<float, 64> &shape);

} // namespace filterworks
