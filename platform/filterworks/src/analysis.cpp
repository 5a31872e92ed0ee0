#include "analysis.h"

#include "blurextent.h"
#include "filters.h"
#include "finedetail.h"
#include "jpegchroma.h"
#include "workpool.h"
#include "workstop.h"

#include <pixkit/cvutils.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace filterworks {

namespace {

constexpr int kWindow = 256;          // side of one measuring window
constexpr int kWindowsPerSide = 4;
constexpr int kBlock = 16;            // side of one noise block
constexpr int kMaxClippedPixels = kBlock * kBlock / 32;   // per noise block
constexpr double kNoiseShare = 0.2;   // share of the flattest blocks the luma-noise test looks at
constexpr float kEdgeRise = 24.0f;    // grey levels an edge must rise by to have its width read
constexpr int kMaxEdgeWidth = 24;     // pixels each side of an edge's centre
constexpr size_t kMinEdges = 50;      // per axis, for an edge width
constexpr int kSpreadTiles = 6;       // per side, tiles DetailSpread reads
constexpr int kSpreadTile = 64 + 2 * DetailSpread::kMargin;   // side of one such tile: 4 x 4 blocks

// Window rectangles on a grid over the image, corners on multiples of 8 so the JPEG grid lines
// up with each window's own.
std::vector<cv::Rect> windows(const cv::Size &size)
{
    std::vector<cv::Rect> out;
    const int w = std::min(size.width, kWindow), h = std::min(size.height, kWindow);
    const int nx = size.width <= kWindow ? 1 : std::min(kWindowsPerSide, size.width / kWindow);
    const int ny = size.height <= kWindow ? 1 : std::min(kWindowsPerSide, size.height / kWindow);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int x = ((size.width * (2 * i + 1)) / (2 * nx) - w / 2) / 8 * 8;
            const int y = ((size.height * (2 * j + 1)) / (2 * ny) - h / 2) / 8 * 8;
            out.emplace_back(std::clamp(x, 0, size.width - w), std::clamp(y, 0, size.height - h), w, h);
        }
    }
    return out;
}

// The blocks a window's noise is measured on, a block's margin left out, by how many of their
// pixels clip: at most a few (strong noise clips a few pixels of nearly every block in bright or
// dark areas; so few lower the block's noise by little), at most half, and all but wholly clipped.
struct NoiseBlocks {
    enum Clipping { Few, Half, NotAll, Tiers };
    std::array<std::vector<cv::Rect>, Tiers> byClipping;
    size_t all = 0;
};

NoiseBlocks noiseBlocks(const cv::Mat &clipped)
{
    NoiseBlocks blocks;
    const std::array<int, NoiseBlocks::Tiers> limits{kMaxClippedPixels, kBlock * kBlock / 2, kBlock * kBlock - 1};
    for (int y = kBlock; y + 2 * kBlock <= clipped.rows; y += kBlock) {
        for (int x = kBlock; x + 2 * kBlock <= clipped.cols; x += kBlock) {
            const cv::Rect block(x, y, kBlock, kBlock);
            const int count = cv::countNonZero(clipped(block));
            for (int tier = 0; tier < NoiseBlocks::Tiers; ++tier) {
                if (count <= limits[tier])
                    blocks.byClipping[tier].push_back(block);
            }
            ++blocks.all;
        }
    }
    return blocks;
}

// Whether the noise lives in luma: the luma-noise test on each of the flattest blocks, where what
// detail there is is noise, decided by the majority. `blocks` are in the sampler's order.
bool noiseIsLuma(const NoiseSampler &sampler, const std::vector<cv::Mat> &blocks)
{
    if (blocks.empty())
        return true;
    const std::vector<size_t> flat = sampler.flattest(kNoiseShare);
    size_t luma = 0;
    for (size_t i : flat)
        luma += CvUtils::isLumaNoise(blocks[i]) ? 1 : 0;
    return 2 * luma > flat.size();
}

// Re-blur sums (Crete-Roffet): variation of the grey image and the part of it that a 9-tap box
// blur along the same axis removes, horizontally and vertically.
struct BlurSums {
    double variation[2] = {0.0, 0.0};
    double removed[2] = {0.0, 0.0};
};

void addBlurSums(const cv::Mat &grey, BlurSums &sums)
{
    for (int axis = 0; axis < 2; ++axis) {
        cv::Mat blurred;
        cv::blur(grey, blurred, axis == 0 ? cv::Size(9, 1) : cv::Size(1, 9), cv::Point(-1, -1), cv::BORDER_REFLECT);
        const int dx = axis == 0 ? 1 : 0, dy = axis == 0 ? 0 : 1;
        for (int y = dy; y < grey.rows; ++y) {
            const float *g = grey.ptr<float>(y), *gp = grey.ptr<float>(y - dy);
            const float *b = blurred.ptr<float>(y), *bp = blurred.ptr<float>(y - dy);
            for (int x = dx; x < grey.cols; ++x) {
                const float df = std::abs(g[x] - gp[x - dx]);
                const float db = std::abs(b[x] - bp[x - dx]);
                sums.variation[axis] += df;
                sums.removed[axis] += std::max(0.0f, df - db);
            }
        }
    }
}

// Edge widths (Marziliano et al., "A no-reference perceptual blur metric", ICIP 2002) along the
// rows of `grey` (8-bit units): at each pixel where the grey's slope peaks, the distance between the
// grey's extrema on either side, where they lie at least kEdgeRise apart. A blur widens every edge
// by its own width, whatever the scene.
void addEdgeWidths(const cv::Mat &grey, std::vector<float> &widths)
{
    for (int y = 0; y < grey.rows; ++y) {
        const float *g = grey.ptr<float>(y);
        for (int x = 2; x + 2 < grey.cols; ++x) {
            const float slope = g[x + 1] - g[x - 1];
            if (std::abs(slope) < std::abs(g[x] - g[x - 2]) || std::abs(slope) <= std::abs(g[x + 2] - g[x]))
                continue;
            const float sign = slope > 0.0f ? 1.0f : -1.0f;
            int left = x, right = x;
            while (left > 0 && sign * (g[left] - g[left - 1]) > 0.0f && x - left < kMaxEdgeWidth)
                --left;
            while (right + 1 < grey.cols && sign * (g[right + 1] - g[right]) > 0.0f && right - x < kMaxEdgeWidth)
                ++right;
            if (sign * (g[right] - g[left]) >= kEdgeRise)
                widths.push_back(float(right - left));
        }
    }
}

// Mean grey step across the 8x8 grid lines and elsewhere.
void addGridSteps(const cv::Mat &grey, double &onGrid, double &offGrid, double &onCount, double &offCount)
{
    for (int y = 0; y < grey.rows; ++y) {
        const float *g = grey.ptr<float>(y);
        const float *next = y + 1 < grey.rows ? grey.ptr<float>(y + 1) : nullptr;
        for (int x = 0; x < grey.cols; ++x) {
            if (x + 1 < grey.cols) {
                const double d = std::abs(g[x + 1] - g[x]);
                ((x & 7) == 7 ? onGrid : offGrid) += d;
                ((x & 7) == 7 ? onCount : offCount) += 1;
            }
            if (next) {
                const double d = std::abs(next[x] - g[x]);
                ((y & 7) == 7 ? onGrid : offGrid) += d;
                ((y & 7) == 7 ? onCount : offCount) += 1;
            }
        }
    }
}

// Tiles on an even grid over the whole image, corners on multiples of 8; none where the image is
// smaller than a tile.
std::vector<cv::Rect> spreadTiles(const cv::Size &size)
{
    std::vector<cv::Rect> out;
    if (size.width < kSpreadTile || size.height < kSpreadTile)
        return out;
    for (int j = 0; j < kSpreadTiles; ++j) {
        for (int i = 0; i < kSpreadTiles; ++i) {
            const int x = (size.width - kSpreadTile) * i / (kSpreadTiles - 1) / 8 * 8;
            const int y = (size.height - kSpreadTile) * j / (kSpreadTiles - 1) / 8 * 8;
            out.emplace_back(x, y, kSpreadTile, kSpreadTile);
        }
    }
    return out;
}

struct WindowPlanes {
    cv::Mat colour;               // RGB in 8-bit units
    cv::Mat grey;
    cv::Mat clipped;              // non-zero where a channel sits at the end of the range
};

WindowPlanes windowPlanes(const cv::Mat &image, const cv::Rect &rect)
{
    WindowPlanes w;
    w.colour = toFloatRgb(image(rect));
    cv::inRange(w.colour, cv::Scalar::all(0.5 / 255.0), cv::Scalar::all(254.5 / 255.0), w.clipped);
    cv::bitwise_not(w.clipped, w.clipped);
    w.colour *= 255.0;
    cv::cvtColor(w.colour, w.grey, cv::COLOR_RGB2GRAY);
    return w;
}

} // namespace

ImageStats measure(const cv::Mat &image, double iso)
{
    ImageStats stats;
    if (image.empty() || image.cols < 8 || image.rows < 8)
        return stats;
    NoiseSampler noise;
    JpegChroma jpegChroma;
    std::vector<cv::Mat> blockColours; // in the sampler's order
    BlurSums blur;
    BlurExtent extent;
    FineDetail detail;
    std::vector<float> widths[2];
    double onGrid = 0, offGrid = 0, onCount = 0, offCount = 0;
    const std::vector<cv::Rect> rects = windows(image.size());
    std::vector<WindowPlanes> planes(rects.size());
    std::vector<NoiseBlocks> candidates(rects.size());
    cv::parallel_for_(cv::Range(0, int(rects.size())), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i) {
            planes[i] = windowPlanes(image, rects[i]);
            candidates[i] = noiseBlocks(planes[i].clipped);
        }
    });
    if (stopRequested())
        return stats;
    std::array<size_t, NoiseBlocks::Tiers> counts{};
    size_t all = 0;
    for (const NoiseBlocks &window : candidates) {
        for (int tier = 0; tier < NoiseBlocks::Tiers; ++tier)
            counts[tier] += window.byClipping[tier].size();
        all += window.all;
    }
    // Where noise clips some pixels of most blocks (a dark photo, saturated colour), blocks up to
    // half clipped are read too: clipping lowers the noise, but the few unclipped blocks alone
    // (texture, as often as not) would read none. Where it clips more than half of most blocks
    // (strong noise on a nearly black photo), every block not wholly clipped is read: what noise
    // survives the clipping is the noise the picture has. A window of saturated colour where every
    // block clips reads its blocks up to half clipped in any case.
    const NoiseBlocks::Clipping tier = 2 * counts[NoiseBlocks::Few] >= all    ? NoiseBlocks::Few
                                       : 2 * counts[NoiseBlocks::Half] >= all ? NoiseBlocks::Half
                                                                              : NoiseBlocks::NotAll;
    const auto noiseReadings = [&] {
        std::vector<NoiseSampler::Window> windows(rects.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto &byClipping = candidates[i].byClipping;
            windows[i] = {planes[i].colour, tier == NoiseBlocks::Few && byClipping[NoiseBlocks::Few].empty()
                                                ? byClipping[NoiseBlocks::Half]
                                                : byClipping[tier]};
        }
        noise.add(windows);
        for (size_t i = 0; i < windows.size() && !stopRequested(); ++i) {
            jpegChroma.add(windows[i].rgb, rects[i].tl());
            for (const cv::Rect &block : windows[i].blocks)
                blockColours.push_back(windows[i].rgb(block));
        }
    };
    const auto greyReading = [&planes](std::function<void(const cv::Mat &)> add) {
        return [&planes, add] {
            for (size_t i = 0; i < planes.size() && !stopRequested(); ++i)
                add(planes[i].grey);
        };
    };
    // The readings run in parallel, each taking the windows in order, as one thread would, so that
    // its sums come out the same.
    const std::vector<std::function<void()>> readings = {
        noiseReadings,
        greyReading([&](const cv::Mat &grey) { addBlurSums(grey, blur); }),
        greyReading([&](const cv::Mat &grey) { extent.add(grey); }),
        greyReading([&](const cv::Mat &grey) { detail.add(grey); }),
        greyReading([&](const cv::Mat &grey) { addEdgeWidths(grey, widths[0]); }),
        greyReading([&](const cv::Mat &grey) { addEdgeWidths(grey.t(), widths[1]); }),
        greyReading([&](const cv::Mat &grey) { addGridSteps(grey, onGrid, offGrid, onCount, offCount); }),
    };
    parallelFor(cv::Range(0, int(readings.size())), [&](const cv::Range &range) {
        for (int r = range.start; r < range.end; ++r)
            readings[r]();
    });
    if (stopRequested())
        return stats;
    // The windows' planes go before the noise profile, whose readings take the most memory.
    stats.lumaNoise = noiseIsLuma(noise, blockColours);
    blockColours.clear();
    planes.clear();
    DetailSpread spread;
    for (const cv::Rect &tile : spreadTiles(image.size()))
        spread.add(windowPlanes(image, tile).grey);
    stats.noise = noise.profile(iso, jpegChroma.levels());
    stats.noiseSigma = stats.noise.sigma();
    stats.blurLength = extent.length();
    stats.fineDetail = detail.share(stats.noiseSigma);
    stats.flatShare = detail.flatShare(stats.noiseSigma);
    stats.busiestShare = spread.busiestShare(stats.noiseSigma);
    stats.blur = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double kept = blur.variation[axis] > 0.0 ? 1.0 - blur.removed[axis] / blur.variation[axis] : 1.0;
        stats.blur = std::max(stats.blur, kept);
    }
    // The narrower edges tell the blur: soft shading widens the rest whatever the focus.
    for (std::vector<float> &axis : widths) {
        if (axis.size() < kMinEdges)
            continue;
        std::nth_element(axis.begin(), axis.begin() + axis.size() / 4, axis.end());
        stats.edgeWidth = std::max(stats.edgeWidth, double(axis[axis.size() / 4]));
    }
    // Half a grey level keeps flat, noiseless images near 1.
    if (onCount > 0 && offCount > 0)
        stats.blockiness = (onGrid / onCount + 0.5) / (offGrid / offCount + 0.5);
    return stats;
}

int noiseLevel(double visible, double iso)
{
    int level = visible < kVisibleNoise ? 0 : (visible < 7.0 ? 1 : 2);
    if (iso >= 6400)
        level = std::max(level, 2);
    else if (iso >= kNoisyIso)
        level = std::max(level, 1);
    return level;
}

int blurLevel(double blur)
{
    if (blur >= 0.6)
        return 2;
    if (blur >= 0.45)
        return 1;
    return 0;
}

bool hasMotionBlur(const cv::Mat &rgb)
{
    cv::Mat grey, gx, gy;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    const double ex = cv::norm(gx), ey = cv::norm(gy);
    return std::max(ex, ey) > 1.8 * std::max(1e-6, std::min(ex, ey));
}

} // namespace filterworks
