#pragma once

#include <opencv2/core.hpp>

namespace filterworks {

// Blur radius (Gaussian sigma, pixels) that Sharpen's lens-blur strength (0..1) removes.
double lensBlurSigma(double strength);

// How much sharpening each pixel of float RGB (CV_32FC3, 0..1) takes, 0..1 (`weight`): it acts where
// the grey structure stands clear of white noise of `noise` (0..1 per channel) and of the grain at the
// finest scale around it. The gate opens where the structure's band, both close by and over a wider
// neighbourhood, holds more than either would put there
// (the noise's more so in the shadows, where camera noise grows), and fully at 2.5 times that. With
// `noiseAtFinestScale` (not after denoising) `noise` counts only as far as the finest scale around a
// pixel bears it out, so a reading raised by texture elsewhere does not shut the gate. The grey and
// its finest scale's power it reads are kept for deblur.
struct SharpenGate {
    cv::Mat weight;
    cv::Mat grey;
    cv::Mat finestPower;
};
SharpenGate sharpenGate(const cv::Mat &rgb, double noise, bool noiseAtFinestScale = true);
// Richardson-Lucy deconvolution of a Gaussian blur of `sigma` on float RGB, its change weighed by
// `gate` (sharpenGate of the same `rgb`) and let through only as far as it stands above the grain:
// white noise of `noise` (0..1), as far as the finest scale around a pixel bears it out. It works on
// luma and adds the change to R, G and B alike, so colour edges get no fringes. It lets go of the
// gate's grey planes once used. Single-threaded.
cv::Mat deblur(const cv::Mat &rgb, double sigma, SharpenGate gate, double noise);
// Rows of margin sharpenGate and deblur at `sigma` (0: the gate alone) need so a band gives the rows
// the whole image would.
int deblurMargin(double sigma);

} // namespace filterworks
