#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Enhancement operations on float RGB matrices (CV_32FC3, values 0..1). Inputs are const,
// results are new matrices; a failed step logs and hands back its input.
namespace filterworks {

// Any colour matrix of 1, 3 or 4 channels and depth 8U, 16U or 32F to CV_32FC3 0..1.
cv::Mat toFloatRgb(const cv::Mat &src);
// Back to `depth` (CV_8U, CV_16U or CV_32F) with saturation.
cv::Mat fromFloatRgb(const cv::Mat &src, int depth);
cv::Mat toFloatPlane(const cv::Mat &alpha);
cv::Mat fromFloatPlane(const cv::Mat &alpha, int depth);

// Edge-preserving bilateral filter; `sigma` is the noise level in 8-bit units, `strength` 0..1.
cv::Mat denoiseBilateral(const cv::Mat &rgb, double sigma, double strength);
// Non-local means at 16-bit precision.
cv::Mat denoiseNonLocalMeans(const cv::Mat &rgb, double sigma, double strength);
// Puts back a share of the fine detail that denoising removed (`detail` 0..1).
cv::Mat restoreDetail(const cv::Mat &original, const cv::Mat &denoised, double detail);

// Unsharp mask: rgb + amount * (rgb - blur(sigma)), differences below `threshold` (0..1) untouched.
cv::Mat unsharpMask(const cv::Mat &rgb, double sigma, double amount, double threshold);

// Local contrast and detail inside each face box, blended in with a soft elliptical mask.
cv::Mat recoverFaces(const cv::Mat &rgb, const std::vector<cv::Rect> &faces, double strength);

} // namespace filterworks
