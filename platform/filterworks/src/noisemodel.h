#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace filterworks {

// Orthonormal opponent transform of an RGB pixel: luma and two chroma planes.
inline cv::Vec3f toOpponent(const cv::Vec3f &rgb)
{
    const float a = 0.57735027f, b = 0.70710678f, c = 0.40824829f;   // 1/sqrt(3), 1/sqrt(2), 1/sqrt(6)
    return {a * (rgb[0] + rgb[1] + rgb[2]), b * (rgb[0] - rgb[2]), c * (rgb[0] - 2.0f * rgb[1] + rgb[2])};
}

inline cv::Vec3f fromOpponent(const cv::Vec3f &p)
{
    const float a = 0.57735027f, b = 0.70710678f, c = 0.40824829f;
    return {a * p[0] + b * p[1] + c * p[2], a * p[0] - 2.0f * c * p[2], a * p[0] - b * p[1] + c * p[2]};
}

// Visible noise (NoiseProfile::visible, 8-bit units) from which Autopilot removes noise.
constexpr double kVisibleNoise = 3.0;
// ISO from which a camera's photographs count as noisy.
constexpr double kNoisyIso = 800.0;

// Camera noise as the denoiser sees it, in the orthonormal opponent planes it works on (one luma,
// two chroma planes; white noise of sigma per RGB channel is sigma in each plane). The level
// follows the brightness, since sensor noise grows with the signal and the tone curve bends it;
// the shape tells how the level spreads over the frequencies of an 8x8 DCT block, since
// demosaicing and JPEG compression move noise from the finest scale to coarser ones.
struct NoiseProfile {
    static constexpr int kBins = 8;        // brightness bins over 0..255
    static constexpr float kBinWidth = 256.0f / kBins;
    static constexpr int kCoefficients = 64;
    enum Plane { Luma = 0, Chroma = 1 };

    // White-noise equivalent sigma in 8-bit units: the root mean square over the block's
    // frequencies, per brightness bin.
    std::array<std::array<float, kBins>, 2> levels{};
    // Noise of each DCT coefficient (row-major, vertical frequency first) relative to the level;
    // all 1 for white noise.
    std::array<std::array<float, kCoefficients>, 2> shapes;
    // Luma level of the quietest brightness as read, also where it is taken for texture: the grain
    // that sharpening must not raise.
    float grain = 0.0f;
    // Some level was read from the DCT powers: noise spread over neighbouring pixels (or texture).
    bool hasSpread = false;

    NoiseProfile();
    // White noise of `sigma` per channel at every brightness.
    static NoiseProfile white(double sigma);
    // The bin a brightness (0..255) falls in.
    static int binOf(double brightness) { return std::clamp(int(brightness / kBinWidth), 0, kBins - 1); }
    // The brightness at the centre of bin `bin`.
    static double binCentre(int bin) { return (bin + 0.5) * kBinWidth; }

    // Level of `plane` at `brightness` (mean of R, G and B, 8-bit units), between bin centres
    // linearly.
    double level(Plane plane, double brightness) const;
    // The strongest level of `plane` over the brightness bins.
    double peak(Plane plane) const;
    // Noise per RGB channel, 8-bit units, averaged over the bins: the one figure Autopilot shows.
    double sigma() const;
    // The noise a photographer sees: the quietest brightness's, where luma noise counts only as far
    // as chroma noise comes with it (sensor noise is colour noise before processing; texture is
    // mostly luma).
    double visible() const;
    // The same at the noisier of the two darkest brightness bins (below a quarter of full scale):
    // camera noise is strongest in the shadows, and compression smooths it least there.
    double shadowVisible() const;

    // Every level times `factor` (luma) and `chromaFactor` (chroma).
    NoiseProfile scaled(double factor, double chromaFactor) const;
    // Levels raised to at least `lumaFloor` / `chromaFloor`.
    NoiseProfile atLeast(double lumaFloor, double chromaFloor) const;
    bool isZero() const;
};

// Collects flat blocks of measuring windows and turns the flattest of each brightness into a
// profile. Blocks are 16x16 on the window's 8-pixel grid (the JPEG grid when the window's corner
// lies on it). Two readings per block: the power of each DCT frequency, which sees noise at every
// scale but also texture, and the white-noise reading (fine detail at full resolution less a
// quarter of it at half), which texture hardly reaches: natural texture keeps its fine detail when
// 2x2 pixels are averaged, white noise loses three quarters of it. Where texture fills a
// brightness, luma noise is believed only as far as the chroma noise makes it likely, and the luma
// DCT reading holds no more than the fine detail that falls from the half to the quarter scale as
// noise's does.
class NoiseSampler
{
public:
    // A brightness bin is read where it holds at least kMinBlocksPerBin blocks, on the flattest
    // kFlatShare of them.
    static constexpr size_t kMinBlocksPerBin = 8;
    static constexpr double kFlatShare = 0.2;

    struct Block {
        float brightness = 0.0f;
        float activity = 0.0f;   // AC energy of all three planes, what "flat" is judged by (chroma: its own)
        std::array<std::array<float, NoiseProfile::kCoefficients>, 3> power{};   // per plane, mean of 4 sub-blocks
        static constexpr int kScales = 3;   // full, half and quarter resolution
        std::array<std::array<float, kScales>, 3> detail{};   // per plane, fine-detail variance per scale
    };

    // A measuring window: `rgb` in 8-bit units (CV_32FC3), `blocks` rectangles inside it.
    struct Window {
        cv::Mat rgb;
        std::vector<cv::Rect> blocks;
    };
    // Reads the windows in parallel and adds them in order: the same as addWindow on each in turn.
    void add(const std::vector<Window> &windows);
    void addWindow(const cv::Mat &rgb, const std::vector<cv::Rect> &blocks);
    // Indices of the flattest share of the blocks, flattest first.
    std::vector<size_t> flattest(double share) const;
    // `iso` (0 when unknown) sets a floor to the levels and how much luma noise is believed.
    // `chromaBeforeJpeg`: per brightness bin, the chroma noise as read through a JPEG's
    // quantisation (JpegChroma::levels), 0 where unknown; luma is held to it as to the chroma.
    NoiseProfile profile(double iso, const std::array<double, NoiseProfile::kBins> &chromaBeforeJpeg) const;

private:
    struct GroupReading {   // a plane group's flattest blocks
        std::array<double, NoiseProfile::kCoefficients> power{};   // mean per coefficient
        double ac = 0.0;               // mean over the varying coefficients
        double acAsRead = 0.0;         // the same before the cross-scale check (luma)
        double white = 0.0;            // white-noise reading
        double coarseOverFine = 0.0;   // half-scale fine detail over full-scale
        double halfScaleNoise = 0.0;   // half-scale fine detail that falls to the quarter scale as noise's does
        double levelError = 0.0;       // relative standard error of the level read, from the blocks' scatter
    };
    struct BinReading {
        std::array<GroupReading, 2> groups;
        size_t count = 0;           // blocks read per group
        bool isWhite = false;       // white noise
        bool flatAreas = false;     // the flattest blocks hold noise alone
        bool spreadDetail = false;  // luma detail grows from the full to the half scale
        bool lumaScalesAsNoise = false;   // the luma reading falls from the half to the quarter scale as noise's does
        bool isTexture = false;     // what the bin holds is texture, not noise
    };
    // Reads one brightness bin's blocks (reordered).
    BinReading read(std::vector<size_t> &members) const;
    // The most noise a bin of texture can hold, per plane group: its DCT readings (texture only adds
    // power), luma no more than the chroma noise makes likely.
    static std::array<double, 2> textureBound(const BinReading &b);

    // The noise floor no texture raises (Liu, Tanaka and Okutomi, "Single-image noise level
    // estimation for blind denoising", 2013): among the 8x8 patches whose gradient energy noise
    // alone can explain, the variance along the least varying direction, the smallest eigenvalue
    // of their covariance; selection and reading repeat until the level settles. Texture lives in
    // a few directions and leaves that one alone; noise of any spread fills it, so this is at most
    // the noise's level and equals white noise's. Per brightness bin and plane group; 0 where too
    // few of the bin's patches are weak texture.
    std::array<std::array<double, NoiseProfile::kBins>, 2> textureProofFloor() const;
    // The floor of the patches `members` on planes `first` to `last`; 0 where too few pass the
    // selection.
    double weakTextureLevel(const std::vector<size_t> &members, int first, int last) const;

    std::vector<Block> m_blocks;
    struct Patch {
        float brightness = 0.0f;
        std::array<float, 3> gradient{};   // per plane, sum of squared neighbour differences
        bool halfScale = false;             // read at half resolution
    };
    std::vector<Patch> m_patches;
    cv::Mat m_patchValues = cv::Mat(0, 64, CV_32F);   // per patch three rows (opponent planes) of 8x8
};

// Noise level a camera's ISO setting leads one to expect at the least (8-bit units per channel),
// 0 without an ISO.
double isoNoiseFloor(double iso);

} // namespace filterworks
