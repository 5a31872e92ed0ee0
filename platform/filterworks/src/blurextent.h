#pragma once

#include <opencv2/core.hpp>

#include <array>

namespace filterworks {

// The length of a blur, from the autocorrelation of the grey's slope along each axis (Yitzhaky and
// Kopeika, "Identification of blur parameters from motion blurred images", 1997): a blur spreads
// every step over its length, so the slope is smooth from pixel to pixel and its autocorrelation
// dips below zero at that length, whatever the scene. Sums over windows, read once all are added.
class BlurExtent {
public:
    static constexpr int kMaxLag = 24;

    // A window's grey (any scale), along its rows and its columns.
    void add(const cv::Mat &grey);
    // The lag (pixels) of a clear dip on the axis where it lies furthest; 0 when neither axis shows
    // one.
    int length() const;

private:
    // Per axis, the sums of slope(x) * slope(x + lag).
    std::array<std::array<double, kMaxLag + 1>, 2> sums_{};
};

} // namespace filterworks
