#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace filterworks {

// What Autopilot measures of one image, at full resolution so that downscaling hides neither noise
// nor softness. Processing reuses it so a preview region and the export see the same numbers.
struct ImageStats {
    double noiseSigma = 0.0;   // Gaussian noise per channel in 8-bit units, from the flattest blocks
    double blur = 0.0;         // 0 crisp .. 1 featureless: share of edge variation a light blur keeps
    double blockiness = 1.0;   // steps on the 8x8 grid against steps elsewhere; 1 = no JPEG blocks
    bool lumaNoise = true;     // the flattest blocks' detail lives in luma, four times their chroma detail
};

// Measures `image` (1, 3 or 4 channels; 8U, 16U or 32F) on up to 16 windows spread over it.
ImageStats measure(const cv::Mat &image);

// Noise in 8-bit units: a low percentile of per-block estimates, so textured blocks (fur, foliage,
// fabric) do not count as noise as long as some of the image is smooth.
double estimateNoiseSigma(const cv::Mat &image);

// 0 low, 1 medium, 2 high.
int noiseLevel(double sigma, double iso);
int blurLevel(double blur);

} // namespace filterworks
