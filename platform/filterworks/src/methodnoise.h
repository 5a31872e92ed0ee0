#pragma once

#include <opencv2/core.hpp>

namespace filterworks {

// Side of the cells the removed part's power is read on; cells start on multiples of it from the
// plane's first row and column.
constexpr int kMethodNoiseCell = 6;
// Rows around a pixel whose removed part decides what of it comes back.
constexpr int kMethodNoiseReach = 14 * kMethodNoiseCell;

// The share of `removed` (one CV_32F plane: the noisy plane less its denoised self) that is
// texture rather than noise, per pixel. Relative to the noise assumed (`noiseVariance`, per cell,
// 0..1 units squared), noise is equally strong all around a pixel; where a denoiser takes texture
// for noise, it removes more than at the quietest place nearby. Each pixel's share is what of its
// removed part lies beyond that quietest power (a Wiener gain on the removed part), so a level read
// too high takes little more than the noise that is there.
cv::Mat textureShare(const cv::Mat &removed, const cv::Mat &noiseVariance);

// `plane` averaged over cells of `scale` x `scale` pixels, the last ones as if mirrored at the edge.
cv::Mat cellMeans(const cv::Mat &plane, int scale);

} // namespace filterworks
