#pragma once

#include "noisemodel.h"

#include <opencv2/core.hpp>

#include <vector>

namespace filterworks {

// What Autopilot measures of one image, at full resolution so that downscaling hides neither noise
// nor softness. Processing reuses it so a preview region and the export see the same numbers.
struct ImageStats {
    NoiseProfile noise;        // from the flattest blocks of each brightness
    double noiseSigma = 0.0;   // noise per channel in 8-bit units: noise.sigma()
    double blur = 0.0;         // 0 crisp .. 1 featureless: share of edge variation a light blur keeps
    double edgeWidth = 0.0;    // strong edges' width (lowest quarter) on the blurrier axis, pixels; 0: too few
    int blurLength = 0;        // BlurExtent::length(), pixels; 0: no clear blur
    double fineDetail = 1.0;   // FineDetail::share() at the measured noise; 1 when not measured
    double flatShare = 0.0;    // FineDetail::flatShare() at the measured noise; 0 when not measured
    double busiestShare = 0.0; // DetailSpread::busiestShare() at the measured noise; 0 when not measured
    double blockiness = 1.0;   // steps on the 8x8 grid against steps elsewhere; 1 = no JPEG blocks
    bool lumaNoise = true;     // the flattest blocks' detail lives in luma, four times their chroma detail
};

// Measures `image` (1, 3 or 4 channels; 8U, 16U or 32F) on up to 16 windows spread over it; `iso`
// is the camera's setting from the metadata, 0 when unknown.
ImageStats measure(const cv::Mat &image, double iso = 0.0);

// 0 low, 1 medium, 2 high, from the visible noise (NoiseProfile::visible) and the ISO.
int noiseLevel(double visible, double iso);
int blurLevel(double blur);

// Motion blur on float RGB (a reduced copy will do): gradients much weaker along one axis than
// the other.
bool hasMotionBlur(const cv::Mat &rgb);

} // namespace filterworks
