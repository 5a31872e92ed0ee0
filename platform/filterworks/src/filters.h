#pragma once

#include "bands.h"
#include "noisemodel.h"

#include <opencv2/core.hpp>

#include <vector>

// Enhancement operations on float RGB matrices (CV_32FC3, values 0..1). Inputs are const,
// results are new matrices; a failed step logs and hands back its input. The operations are
// single-threaded unless they say otherwise: the engine runs them per band on all cores.
namespace filterworks {

// Any colour matrix of 1, 3 or 4 channels and depth 8U, 16U or 32F to CV_32FC3 0..1.
cv::Mat toFloatRgb(const cv::Mat &src);
// Back to `depth` (CV_8U, CV_16U or CV_32F) with saturation, keeping the channel count.
cv::Mat fromFloatRgb(const cv::Mat &src, int depth);
// The same into `dst` (a matrix or region of the same size, of its own depth), without a copy.
void fromFloatRgb(const cv::Mat &src, cv::Mat &dst);
// The grey (luma weights 0.299, 0.587, 0.114) of a float RGB matrix, one plane.
cv::Mat greyOf(const cv::Mat &rgb);

// Denoising of the noise `noise` describes (8-bit units), giving back a share of the fine detail it
// removed (`detail` 0..1; on flat areas less the colour blotches coarse noise leaves). `rgb` goes as
// soon as the denoiser has its planes, so a caller that hands it over no longer holds it; a failure
// logs and gives an empty matrix.
cv::Mat denoise(cv::Mat rgb, const NoiseProfile &noise, double detail = 0.0);

// Unsharp mask: rgb + amount * gate * (rgb - blur(sigma)), `gate` (one float plane, 0..1) giving each
// pixel its share, all of it when empty. With `withinNeighbours` no pixel leaves the range of its
// 3x3 neighbourhood, so edges get steeper without halos.
cv::Mat unsharpMask(const cv::Mat &rgb, double sigma, double amount, const cv::Mat &gate = cv::Mat(),
                    bool withinNeighbours = false);
// Rows of margin unsharpMask needs at `sigma`.
int unsharpMargin(double sigma);

// Keeps the grey of `sharpened` (made from `original`) within `margin` (0..1) of the range of
// `original`'s grey over the (2 * radius + 1)^2 pixels around it, changing R, G and B alike: edges
// get steeper but no halo or ghost edge beside them. In place; needs `radius` rows of margin.
void limitOvershoot(const cv::Mat &original, cv::Mat &sharpened, int radius, double margin);

// Lanczos resampling to `size` on pixel centres (output x samples the source at
// (x + 0.5) / scale - 0.5), area averaging when shrinking. Runs on all cores.
cv::Mat resample(const cv::Mat &rgb, const cv::Size &size);
// The same for colour seen through `alpha` (one plane of the size of `rgb`, any depth), which is
// resampled alongside, in place, keeping its depth. Colour is weighed by alpha, so that a nearly
// transparent pixel lends its neighbours no more colour than it shows; where the resampled alpha
// is about nothing, the colour is resampled as it is.
cv::Mat resample(const cv::Mat &rgb, const cv::Size &size, cv::Mat &alpha);
// Blur radius and amount of the edge-limited sharpening that follows enlarging by `scale`,
// chosen on downscale-then-upscale round trips of photographs.
double upscaleSharpenSigma(double scale);
constexpr double kUpscaleSharpenAmount = 0.7;

// Each face cleaned of blotches and noise, its features sharpened and its skin left smooth (no
// more local contrast than the input's), blended in with an elliptical mask feathered over at least
// kFaceFeather pixels (Gaussian sigma), in place on an RGB matrix of depth 8U, 16U or 32F.
constexpr double kFaceFeather = 4.0;
void recoverFaces(cv::Mat &rgb, const std::vector<cv::Rect> &faces, double strength);

} // namespace filterworks
