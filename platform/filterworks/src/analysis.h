#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace filterworks {

// Statistics of one image, measured on a float RGB matrix (values 0..1).
struct ImageStats {
    double noiseSigma = 0.0;   // Gaussian noise estimate in 8-bit units
    double sharpness = 0.0;    // variance of the Laplacian of a 1024 px version, 8-bit units
    bool lumaNoise = true;     // noise lives mostly in luma rather than chroma
};

// Immerkaer's fast noise estimate on the grey values of `rgb`, away from strong edges.
// Measured on a full-resolution window of at most `window` px so downscaling cannot hide the noise.
double estimateNoiseSigma(const cv::Mat &rgb, int window = 1024);

// Variance of the Laplacian of the grey image scaled to a long side of at most 1024 px.
double estimateSharpness(const cv::Mat &rgb);

// 0 low, 1 medium, 2 high.
int noiseLevel(double sigma, double iso);
int blurLevel(double sharpness);

// Frontal faces found by OpenCV's Haar cascade, in pixel coordinates of `rgb`, sorted by left
// then top. Empty when the cascade data is not installed.
std::vector<cv::Rect> detectFaces(const cv::Mat &rgb);

// Path of the frontal-face cascade, empty when none is installed.
std::string faceCascadePath();

} // namespace filterworks
