#include "weaktexture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace filterworks {

namespace {

constexpr int kSub = kWeakTexturePatch;
// Gradient energy of a patch of white noise: on average this many times its variance (each
// difference has twice the variance).
constexpr double kGradientPerVariance = 2.0 * 2.0 * kSub * (kSub - 1);
// Patches a reading needs: with fewer the smallest eigenvalue scatters too much (and its bias
// correction, up to 2.4 times here, grows fast).
constexpr int kMinPatches = 8 * kSub * kSub;
constexpr int kMaxRounds = 10;

} // namespace

double weakTextureThreshold()
{
    // Liu et al.'s gamma distribution of shape n/2 and mean kGradientPerVariance, its quantile by
    // the Wilson-Hilferty approximation of the chi-square with n degrees of freedom.
    const double n = kSub * kSub, z = 2.3263478740408408;   // standard normal quantile of 0.99
    const double chi = n * std::pow(1.0 - 2.0 / (9.0 * n) + z * std::sqrt(2.0 / (9.0 * n)), 3.0);
    return chi / n * kGradientPerVariance;
}

double gradientEnergy(const cv::Mat &patch)
{
    double sum = 0.0;
    for (int y = 0; y < kSub; ++y) {
        const float *row = patch.ptr<float>(y);
        const float *below = y + 1 < kSub ? patch.ptr<float>(y + 1) : nullptr;
        for (int x = 0; x < kSub; ++x) {
            if (x + 1 < kSub)
                sum += double(row[x + 1] - row[x]) * (row[x + 1] - row[x]);
            if (below)
                sum += double(below[x] - row[x]) * (below[x] - row[x]);
        }
    }
    return sum;
}

double weakTextureLevel(const cv::Mat &patches, const std::vector<float> &gradients)
{
    CV_Assert(patches.type() == CV_32F && patches.cols == kSub * kSub && size_t(patches.rows) == gradients.size());
    // Smallest eigenvalue of the covariance of the patches up to `ceiling`, corrected for the
    // downward bias of a sample's smallest eigenvalue (Marchenko-Pastur: (1 - sqrt(n / m))^2).
    auto smallest = [&](double ceiling) -> std::optional<double> {
        cv::Mat samples(0, kSub * kSub, CV_32F);
        for (int i = 0; i < patches.rows; ++i) {
            if (gradients[i] <= ceiling)
                samples.push_back(patches.row(i));
        }
        if (samples.rows < kMinPatches)
            return std::nullopt;
        cv::Mat cov, mean, eigen;
        cv::calcCovarMatrix(samples, cov, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS | cv::COVAR_SCALE, CV_64F);
        cv::eigen(cov, eigen);
        const double bias = std::pow(1.0 - std::sqrt(double(samples.cols) / samples.rows), 2.0);
        return std::max(0.0, eigen.at<double>(eigen.rows - 1)) / bias;
    };
    std::vector<float> ascending = gradients;
    std::sort(ascending.begin(), ascending.end());
    // How many patches a ceiling selects.
    auto selects = [&](double ceiling) {
        return size_t(std::upper_bound(ascending.begin(), ascending.end(), ceiling,
                                       [](double c, float g) { return c < g; }) -
                      ascending.begin());
    };
    // All patches only start the iteration: their reading holds texture. The level is the last
    // selection's reading, none where no selection keeps enough patches (texture fills them).
    const std::optional<double> start = smallest(std::numeric_limits<double>::max());
    if (!start)
        return 0.0;
    const double threshold = weakTextureThreshold();
    double variance = *start;
    std::vector<size_t> read;   // the selections read, by size
    for (int round = 0; round < kMaxRounds; ++round) {
        const size_t count = selects(threshold * variance);
        if (!read.empty() && count == read.back())
            break;
        const auto earlier = std::find(read.begin(), read.end(), count);
        if (earlier != read.end()) {
            // The selections alternate: a larger one reads less than selects it, a smaller one
            // more. The level is where the reading meets the level that selects: the least
            // variance whose selection reads no more than it, either a selection's own reading
            // or the variance at which its last patch enters.
            const auto [least, most] = std::minmax_element(earlier, read.end());
            for (size_t k = *least; k <= *most; ++k) {
                const bool separable = k == ascending.size() || ascending[k - 1] < ascending[k];
                if (!separable)
                    continue;
                const double enters = ascending[k - 1] / threshold;
                const double leaves = k == ascending.size() ? std::numeric_limits<double>::max() : ascending[k] / threshold;
                const double level = std::max(*smallest(ascending[k - 1]), enters);
                if (level < leaves) {
                    variance = level;
                    break;
                }
            }
            break;
        }
        const std::optional<double> next = smallest(threshold * variance);
        if (!next)
            break;
        read.push_back(count);
        const bool settled = std::abs(*next - variance) <= 1e-3 * variance + 1e-6;
        variance = *next;
        if (settled)
            break;
    }
    return read.empty() ? 0.0 : std::sqrt(variance);
}

} // namespace filterworks
