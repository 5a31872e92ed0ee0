#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace filterworks {

// Root mean square share of white noise that the difference of the Gaussians `fine` and `coarse`
// (sigmas, pixels) keeps.
double whiteNoiseBandShare(double fine, double coarse);

// How much fine detail a picture keeps beside its coarse detail: the grey's energy between Gaussian
// scales of 1 and 2 px over its energy between 4 and 8 px. Scenes hold about as much energy in each
// octave, so a sharp photograph reads near 1 or more and a soft one a few tenths; a blur of 1-2 px
// lowers it to about a third, but a defocus disc several pixels wide empties the fine band almost
// entirely, whatever the width of its edges. Sums over windows, read once all are added.
class FineDetail {
public:
    // A window's grey, 8-bit units.
    void add(const cv::Mat &grey);
    // The fine band's energy less what white noise of `noiseSigma` (8-bit units) puts there, over
    // the coarse band's; 0 without coarse detail.
    double share(double noiseSigma) const;
    // Share of the 16x16 blocks whose fine band holds little beyond what white noise of
    // `noiseSigma` puts there: flat areas (sky, walls, defocused backgrounds) and texture the
    // noise drowns; 0 before any window is added.
    double flatShare(double noiseSigma) const;

private:
    double fine_ = 0.0;
    double coarse_ = 0.0;
    double pixels_ = 0.0;
    std::vector<float> blocks_;   // per block, the fine band's mean square
};

// How the fine detail spreads over a frame: the fine band (as FineDetail's) per 16x16 block, read on
// small tiles spread over the whole frame, since the measuring windows leave the edges of a wide
// frame out.
class DetailSpread {
public:
    // Reach of the band's blurs: blocks are read from this far inside a tile.
    static constexpr int kMargin = 8;

    // A tile's grey, 8-bit units.
    void add(const cv::Mat &grey);
    // Share of the fine band's energy beyond white noise of `noiseSigma` (8-bit units) that the
    // busiest tenth of the blocks holds: a tenth at the least, under 0.4 where texture fills the
    // frame (fur, foliage, fabric), more where detail lies in a few places (a sharp subject, a path
    // through foliage); 1 without such energy.
    double busiestShare(double noiseSigma) const;

private:
    std::vector<float> blocks_;   // per block, the fine band's mean square
};

} // namespace filterworks
