#pragma once

#include <pixkit/pixkit_export.h>


#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Matrix helpers: alpha planes, depth conversion and the library's own resampler; the helpers between
// matrices and QImage are in <pixkit/cvimage.h>.
namespace CvUtils {

namespace impl {
// Full-scale value of an OpenCV depth (255 for 8-bit unsigned, 1 for floating point).
PIXKIT_EXPORT float getConversionFactor(int depth);
} // namespace impl

PIXKIT_EXPORT void splitRgbAlpha(const cv::Mat &source, cv::Mat &mat, cv::Mat &alpha);
PIXKIT_EXPORT cv::Mat mergeRgbAlpha(const cv::Mat &mat, const cv::Mat &alpha);

// True when the luma detail of an RGB image outweighs its chroma detail four times.
PIXKIT_EXPORT bool isLumaNoise(const cv::Mat &image);

// The matrix at another depth, values scaled between the depths' full scales.
PIXKIT_EXPORT cv::Mat convert(const cv::Mat &mat, int depth);

PIXKIT_EXPORT double similarity(const cv::Mat &first, const cv::Mat &second);
PIXKIT_EXPORT std::uint64_t memoryUsage(const cv::Mat &mat);

// Mitchell-Netravali resampling of a CV_32FC3 matrix. A vertical scale below 1e-6 follows the
// horizontal one; bounds of 1 or more cut the output to its top-left part.
PIXKIT_EXPORT cv::Mat resize(const cv::Mat &source, double scaleX, double scaleY, int maxHeight, int maxWidth,
                             float B, float C);
// Scales in equal steps of at most maxStep (B = C = 0.33333); the bounds apply to the last step.
PIXKIT_EXPORT cv::Mat upsample(const cv::Mat &source, float scale, int maxHeight, int maxWidth, float maxStep);

} // namespace CvUtils

// The weight table of one axis: n rows of 2 * radius + 1 normalised weights.
PIXKIT_EXPORT std::vector<float> createWeights(int n, float B, float C, float scale, int &radius);
PIXKIT_EXPORT float MitchellNetravali(float x, float B, float C);
