#pragma once

#include "blotches.h"
#include "noisemodel.h"
#include "methodnoise.h"

#include <opencv2/core.hpp>

namespace filterworks {

// Rows of margin a band needs above and below so that its own rows come out as if the whole image
// had been denoised: the blocks' and cells' reach, then the reach of what gives texture back. The
// coarse blotch cells (8 cells of kCoarseBlotchScale rows from a band's edge to what they move)
// need no more: the texture give-back's far end is a least power, which the band's edge rarely
// moves, and tall camera-noise photographs come out banded within 3e-5 of the whole image.
constexpr int kDctDenoiseMargin = 40 + kMethodNoiseReach;
// Block spacing the engine uses: every third position loses about 0.25 dB against every position
// and takes under half the time.
constexpr int kDctDenoiseStride = 3;
// Bands that start on multiples of this share the image's block grid and cells.
constexpr int kDctDenoiseRowAlignment = 18;
static_assert(kDctDenoiseRowAlignment % kDctDenoiseStride == 0 && kDctDenoiseRowAlignment % kMethodNoiseCell == 0 &&
              kDctDenoiseRowAlignment % kCoarseBlotchScale == 0);

// Sliding 8x8 DCT shrinkage on decorrelated colour planes (one luma and two chroma planes):
// hard thresholding gives a pilot estimate, an empirical Wiener filter against the pilot gives the
// result, and chroma keeps what it shows beyond the noise where the denoised luma has structure.
// Each block is denoised at no more noise than its neighbourhood's spectrum shows, so texture a
// too high level would take for noise stays, and of what the luma pass removed, the part stronger
// than at the quietest place nearby comes back as texture; each chroma plane gets that share squared
// of what it removed back, so colour stays on texture while flat areas keep their colour smooth;
// colour blotches too coarse for a block are smoothed on 3x3-pixel cells where luma is flat, and
// under noise coarser than white once more on 9x9-pixel cells.
// `rgb` is CV_32FC3 (0..1); `noise` (8-bit units) sets each block's thresholds from the brightness
// around it, per plane and frequency. Blocks sit on a grid of `stride` pixels from the
// band's first row, so bands that start on multiples of kDctDenoiseRowAlignment share the image's
// grid and cells.
// Of what is still removed, `giveBack` (0..1) comes back: brightness in full, colour less, where
// luma is flat, what noise coarser than white puts into a blotch cell's mean beyond white noise's
// share, so flat areas get no more colour blotches back than white noise would leave.
// `rgb` goes once its planes are made: a caller that hands it over no longer holds it meanwhile.
// Single-threaded: callers run it per band.
cv::Mat dctDenoise(cv::Mat rgb, const NoiseProfile &noise, int stride = 2, double giveBack = 0.0);

} // namespace filterworks
