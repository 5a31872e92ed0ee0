#pragma once
// Measures of the engine's benchmark that its tests check too.

#include <opencv2/core.hpp>

#include <vector>

namespace enginequality {

// Root mean square over `blocks` of `plane` with each block's mean removed.
double blockRms(const cv::Mat &plane, const std::vector<cv::Rect> &blocks);

// Low-frequency chroma blotchiness of `rgb8` against the noise-free `reference` (both 8-bit RGB):
// in `flat` (the reference's flat blocks), the chroma error that a 2 px Gaussian blur keeps, with
// each block's mean removed, as a root mean square over both opponent chroma planes (8-bit
// units). Fine chroma grain is left out, and so is a block's overall colour shift.
double chromaBlotchiness(const cv::Mat &rgb8, const cv::Mat &reference, const std::vector<cv::Rect> &flat);

} // namespace enginequality
