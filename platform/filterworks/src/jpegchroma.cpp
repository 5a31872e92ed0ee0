#include "jpegchroma.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace filterworks {

namespace {

constexpr int kGrid = 16;   // a subsampled chroma block's side in pixels
constexpr int kSide = 8;    // the same at half resolution
// Coefficients under this magnitude are the pixels' 8-bit rounding, not a quantiser's multiples.
constexpr double kRoundingNoise = 1.5;
constexpr double kHistogramStep = 0.25;
constexpr double kHistogramEnd = 64.0;
// A quantiser shows where its multiples stand out: the histogram between zero and the first step
// holds at most this share of its height at the step.
constexpr double kGapOverPeak = 0.5;
// Frequencies read: those the quantiser emptied in most of a bin's flattest blocks (where it kept
// most, the pixels show the noise; a lower share, 0.3, let chroma texture in), short of all (one
// more zero among a bin's flattest blocks would move the level by much).
constexpr double kLeastZeroShare = 0.5;
constexpr double kMostZeroShare = 0.98;
// Steps read: a camera's (quality 90: 3 to 5 at the lowest frequencies). Coarser steps, a picture
// compressed for the web, emptied the photograph's own detail as much as noise; allowing 8 read
// a clean photograph's detail as noise.
constexpr double kMostStep = 6.0;
constexpr int kMinFrequencies = 2;

// x with erf(x) = z, 0 < z < 1.
double inverseErf(double z)
{
    double low = 0.0, high = 6.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (std::erf(mid) < z ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

} // namespace

void JpegChroma::add(const cv::Mat &rgb, cv::Point origin)
{
    CV_Assert(rgb.type() == CV_32FC3);
    const int x0 = (kGrid - origin.x % kGrid) % kGrid, y0 = (kGrid - origin.y % kGrid) % kGrid;
    cv::Mat chroma[2], spectrum;
    for (cv::Mat &c : chroma)
        c.create(kSide, kSide, CV_32F);
    for (int y = y0; y + kGrid <= rgb.rows; y += kGrid) {
        for (int x = x0; x + kGrid <= rgb.cols; x += kGrid) {
            Block block;
            double sum = 0.0;
            for (cv::Mat &c : chroma)
                c.setTo(0.0f);
            // JPEG's Cb and Cr, averaged over 2x2 pixels as its encoder subsamples them.
            for (int dy = 0; dy < kGrid; ++dy) {
                const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y + dy) + x;
                float *cb = chroma[0].ptr<float>(dy / 2), *cr = chroma[1].ptr<float>(dy / 2);
                for (int dx = 0; dx < kGrid; ++dx) {
                    const cv::Vec3f &p = src[dx];
                    sum += p[0] + p[1] + p[2];
                    cb[dx / 2] += 0.25f * (-0.168736f * p[0] - 0.331264f * p[1] + 0.5f * p[2]);
                    cr[dx / 2] += 0.25f * (0.5f * p[0] - 0.418688f * p[1] - 0.081312f * p[2]);
                }
            }
            block.brightness = float(sum / (3.0 * kGrid * kGrid));
            for (int c = 0; c < 2; ++c) {
                cv::dct(chroma[c], spectrum);
                const float *k = spectrum.ptr<float>();
                for (int f = 0; f < kFrequencies; ++f) {
                    block.coefficients[c][f] = k[f + 1];
                    block.activity += k[f + 1] * k[f + 1];
                }
            }
            m_blocks.push_back(block);
        }
    }
}

double JpegChroma::step(int f) const
{
    std::vector<double> histogram(size_t(kHistogramEnd / kHistogramStep), 0.0);
    for (const Block &block : m_blocks) {
        for (const auto &plane : block.coefficients) {
            const size_t i = size_t(std::fabs(plane[f]) / kHistogramStep);
            if (i < histogram.size())
                histogram[i] += 1.0;
        }
    }
    // Smoothed over three cells: the decoder's chroma upsampling blurs the multiples a little.
    std::vector<double> smooth(histogram.size(), 0.0);
    for (size_t i = 1; i + 1 < histogram.size(); ++i)
        smooth[i] = (histogram[i - 1] + histogram[i] + histogram[i + 1]) / 3.0;
    const size_t first = size_t(kRoundingNoise / kHistogramStep);
    const size_t peak = size_t(std::max_element(smooth.begin() + first, smooth.end()) - smooth.begin());
    const double gap = std::accumulate(smooth.begin() + peak / 3, smooth.begin() + 2 * peak / 3 + 1, 0.0) /
                       double(2 * peak / 3 + 1 - peak / 3);
    if (smooth[peak] <= 0.0 || gap > kGapOverPeak * smooth[peak])
        return 0.0;
    return (peak + 0.5) * kHistogramStep;
}

std::array<double, NoiseProfile::kBins> JpegChroma::levels() const
{
    std::array<double, NoiseProfile::kBins> levels{};
    std::array<double, kFrequencies> steps{};
    for (int f = 0; f < kFrequencies; ++f)
        steps[f] = step(f);
    std::array<std::vector<const Block *>, NoiseProfile::kBins> byBin;
    for (const Block &block : m_blocks)
        byBin[NoiseProfile::binOf(block.brightness)].push_back(&block);
    for (int bin = 0; bin < NoiseProfile::kBins; ++bin) {
        auto &members = byBin[bin];
        if (members.size() < NoiseSampler::kMinBlocksPerBin)
            continue;
        const size_t count = std::max<size_t>(3, size_t(members.size() * NoiseSampler::kFlatShare));
        std::partial_sort(members.begin(), members.begin() + count, members.end(),
                          [](const Block *a, const Block *b) { return a->activity < b->activity; });
        double variance = 0.0;
        int read = 0;
        for (int f = 0; f < kFrequencies; ++f) {
            if (steps[f] <= 0.0 || steps[f] > kMostStep)
                continue;
            size_t zeros = 0;
            for (size_t j = 0; j < count; ++j) {
                for (const auto &plane : members[j]->coefficients)
                    zeros += std::fabs(plane[f]) < 0.5 * steps[f];
            }
            const double share = double(zeros) / double(2 * count);
            if (share < kLeastZeroShare || share > kMostZeroShare)
                continue;
            const double deviation = steps[f] / (2.0 * std::sqrt(2.0) * inverseErf(share));
            variance += deviation * deviation;
            ++read;
        }
        if (read >= kMinFrequencies)
            levels[bin] = std::sqrt(variance / read);
    }
    return levels;
}

} // namespace filterworks
