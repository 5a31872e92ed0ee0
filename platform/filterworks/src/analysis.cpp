#include "analysis.h"

#include "filters.h"

#include <pixkit/cvutils.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace filterworks {

namespace {

constexpr int kWindow = 256;          // side of one measuring window
constexpr int kWindowsPerSide = 4;
constexpr int kBlock = 16;            // side of one noise block
constexpr double kNoiseShare = 0.2;   // share of the flattest blocks the noise is measured on
// Measured on photographs with added Gaussian noise, the flattest blocks give this share of sigma.
constexpr double kSelectionBias = 0.83;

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

// Immerkaer's operator: zero on planes and gradients, 6 sigma RMS on white noise of sigma.
cv::Mat noiseResponse(const cv::Mat &plane)
{
    static const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(plane, response, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    return response;
}

// Variance of the noise response of one block at full and at half resolution (8-bit units).
struct BlockVariance {
    float fine = 0.0f;
    float coarse = 0.0f;
};

// The blocks a window's noise is measured on: a block's margin left out, blocks with clipped
// pixels skipped.
std::vector<cv::Rect> noiseBlocks(const cv::Mat &clipped)
{
    std::vector<cv::Rect> blocks;
    for (int y = kBlock; y + 2 * kBlock <= clipped.rows; y += kBlock) {
        for (int x = kBlock; x + 2 * kBlock <= clipped.cols; x += kBlock) {
            const cv::Rect block(x, y, kBlock, kBlock);
            if (cv::countNonZero(clipped(block)) == 0)
                blocks.push_back(block);
        }
    }
    return blocks;
}

// Block variances of each plane, in the order of `blocks`.
void blockNoise(const std::vector<cv::Mat> &planes, const std::vector<cv::Rect> &blocks,
                std::vector<std::vector<BlockVariance>> &out)
{
    for (size_t c = 0; c < planes.size(); ++c) {
        const cv::Mat fine = noiseResponse(planes[c]);
        cv::Mat half;
        cv::resize(planes[c], half, cv::Size(planes[c].cols / 2, planes[c].rows / 2), 0, 0, cv::INTER_AREA);
        const cv::Mat coarse = noiseResponse(half);
        for (const cv::Rect &block : blocks) {
            const cv::Mat f = fine(block);
            const cv::Mat h = coarse(cv::Rect(block.x / 2, block.y / 2, kBlock / 2, kBlock / 2));
            out[c].push_back({float(f.dot(f) / f.total() / 36.0), float(h.dot(h) / h.total() / 36.0)});
        }
    }
}

// The share of blocks the noise is measured on, at least one.
size_t flattestCount(size_t blocks)
{
    return std::max<size_t>(1, size_t(blocks * kNoiseShare));
}

// Noise of one plane from its flattest blocks. Averaging 2x2 pixels quarters the variance of
// white noise but keeps most of a natural texture's fine structure, so the difference of the two
// resolutions leaves the noise and little of the texture (fur, foliage, fabric).
double planeNoise(std::vector<BlockVariance> blocks)
{
    if (blocks.empty())
        return 0.0;
    const size_t count = flattestCount(blocks.size());
    std::nth_element(blocks.begin(), blocks.begin() + (count - 1), blocks.end(),
                     [](const BlockVariance &a, const BlockVariance &b) { return a.fine < b.fine; });
    double fine = 0.0, coarse = 0.0;
    for (size_t i = 0; i < count; ++i) {
        fine += blocks[i].fine;
        coarse += blocks[i].coarse;
    }
    const double variance = 4.0 / 3.0 * (fine - coarse) / double(count);
    return std::sqrt(std::max(0.0, variance)) / kSelectionBias;
}

// Whether the noise lives in luma: the luma-noise test on each of the flattest blocks, where what
// detail there is is noise, decided by the majority. `rgbNoise` holds the blocks' variances per
// channel in the order of `blocks`.
bool noiseIsLuma(const std::vector<std::vector<BlockVariance>> &rgbNoise, const std::vector<cv::Mat> &blocks)
{
    if (blocks.empty())
        return true;
    std::vector<size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto flatness = [&](size_t i) { return rgbNoise[0][i].fine + rgbNoise[1][i].fine + rgbNoise[2][i].fine; };
    const size_t count = flattestCount(blocks.size());
    std::nth_element(order.begin(), order.begin() + (count - 1), order.end(),
                     [&](size_t a, size_t b) { return flatness(a) < flatness(b); });
    size_t luma = 0;
    for (size_t i = 0; i < count; ++i)
        luma += CvUtils::isLumaNoise(blocks[order[i]]) ? 1 : 0;
    return 2 * luma > count;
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

struct WindowPlanes {
    cv::Mat colour;               // RGB in 8-bit units
    std::vector<cv::Mat> rgb;     // its planes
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
    cv::split(w.colour, w.rgb);
    cv::cvtColor(w.colour, w.grey, cv::COLOR_RGB2GRAY);
    return w;
}

} // namespace

ImageStats measure(const cv::Mat &image)
{
    ImageStats stats;
    if (image.empty() || image.cols < 8 || image.rows < 8)
        return stats;
    std::vector<std::vector<BlockVariance>> rgbNoise(3);
    std::vector<cv::Mat> blockColours; // in the order of rgbNoise
    BlurSums blur;
    double onGrid = 0, offGrid = 0, onCount = 0, offCount = 0;
    for (const cv::Rect &rect : windows(image.size())) {
        const WindowPlanes w = windowPlanes(image, rect);
        const std::vector<cv::Rect> blocks = noiseBlocks(w.clipped);
        blockNoise(w.rgb, blocks, rgbNoise);
        for (const cv::Rect &block : blocks)
            blockColours.push_back(w.colour(block));
        addBlurSums(w.grey, blur);
        addGridSteps(w.grey, onGrid, offGrid, onCount, offCount);
    }
    double sigma = 0.0;
    for (const auto &blocks : rgbNoise)
        sigma += planeNoise(blocks);
    stats.noiseSigma = sigma / 3.0;
    stats.lumaNoise = noiseIsLuma(rgbNoise, blockColours);
    stats.blur = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double kept = blur.variation[axis] > 0.0 ? 1.0 - blur.removed[axis] / blur.variation[axis] : 1.0;
        stats.blur = std::max(stats.blur, kept);
    }
    // Half a grey level keeps flat, noiseless images near 1.
    if (onCount > 0 && offCount > 0)
        stats.blockiness = (onGrid / onCount + 0.5) / (offGrid / offCount + 0.5);
    return stats;
}

double estimateNoiseSigma(const cv::Mat &image)
{
    return measure(image).noiseSigma;
}

int noiseLevel(double sigma, double iso)
{
    int level = sigma < 2.5 ? 0 : (sigma < 7.0 ? 1 : 2);
    if (iso >= 6400)
        level = std::max(level, 2);
    else if (iso >= 800)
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

} // namespace filterworks
