#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace filterworks {

// Side of the square patches the weak-texture reading works on.
constexpr int kWeakTexturePatch = 8;

// Sum over an 8x8 patch (CV_32F) of squared horizontal and vertical neighbour differences.
double gradientEnergy(const cv::Mat &patch);

// Gradient energy per unit of noise variance below which white noise's patches lie with
// probability 0.99: what the selection below lets pass.
double weakTextureThreshold();

// The noise level no texture raises (Liu, Tanaka and Okutomi, "Single-image noise level estimation
// for blind denoising", 2013), in the patches' units: among the patches whose gradient energy noise
// alone can explain, the square root of the least varying direction's variance, the smallest
// eigenvalue of their covariance; selection and reading repeat until they agree. `patches` holds
// one 8x8 patch per row (CV_32F, 64 columns), `gradients` their gradient energies. 0 where too few
// patches pass the selection.
double weakTextureLevel(const cv::Mat &patches, const std::vector<float> &gradients);

} // namespace filterworks
