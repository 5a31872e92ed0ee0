#pragma once

#include "noisemodel.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace filterworks {

// Chroma noise read through the quantisation a JPEG left in the pixels. A JPEG's chroma is
// subsampled 2x2 and quantised in 8x8 DCT blocks on the 16-pixel grid: each frequency's
// coefficients sit at multiples of its quantiser step, and where weak noise is all a flat block
// holds, most fall to zero. A Gaussian coefficient of deviation s under a step q falls to zero
// with probability erf(q / (2 sqrt(2) s)) (Fan and de Queiroz, "Identification of bitmap
// compression history: JPEG detection and quantizer estimation", 2003), so the share of zeros
// tells s where reading the pixels' chroma would find the quantiser's emptied blocks quiet.
class JpegChroma
{
public:
    // `rgb` in 8-bit units (CV_32FC3), its top-left corner at `origin` in the image: the blocks on
    // the image's 16-pixel grid inside it are read.
    void add(const cv::Mat &rgb, cv::Point origin);
    // Per brightness bin, the chroma noise level (8-bit units) the flattest blocks held before
    // quantisation; 0 where a bin cannot be read, everywhere where no JPEG grid shows.
    std::array<double, NoiseProfile::kBins> levels() const;

    static constexpr int kFrequencies = 63;   // the varying ones of an 8x8 DCT

private:
    struct Block {
        float brightness = 0.0f;
        float activity = 0.0f;   // chroma AC energy, what "flat" is judged by
        std::array<std::array<float, kFrequencies>, 2> coefficients{};   // Cb, Cr
    };
    // The quantiser step of frequency `f` as the blocks show it; 0 where its coefficients do not
    // cluster at multiples of one step.
    double step(int f) const;

    std::vector<Block> m_blocks;
};

} // namespace filterworks
