// Synthetic camera RAW files: a linear scene recorded through an RGGB colour filter array and
// written as a mosaic DNG that LibRaw decodes like a camera's, or recorded whole as a linear DNG.
#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <array>

namespace cfadng {

struct Camera
{
    int black = 256;
    // Added to the black level at each position of the 2 x 2 cell (a per-position BlackLevel).
    std::array<int, 4> blackPattern = {0, 0, 0, 0};
    int white = 16383;
    // The sensor's response to white (green 1); LibRaw's camera multipliers are its inverse.
    std::array<float, 3> asShotNeutral = {0.5f, 1.0f, 0.8f};
    // Without the AsShotNeutral tag the white balance is left to the colour matrix.
    bool writesAsShotNeutral = true;
    // The part of the response the file gives as AnalogBalance (written when not all 1), the rest
    // is in the colour matrix.
    std::array<float, 3> analogBalance = {1.0f, 1.0f, 1.0f};
    // Camera RGB from linear sRGB; rows sum to 1 so that white stays white.
    std::array<float, 9> fromSrgb = {0.80f, 0.15f, 0.05f, 0.10f, 0.80f, 0.10f, 0.05f, 0.15f, 0.80f};
    // Values outside 1-8, which libtiff refuses, are written into the finished file.
    int orientation = 1;
    // The DNG DefaultScale of the pixels (horizontal, vertical): written when not 1 1.
    std::array<float, 2> defaultScale = {1.0f, 1.0f};
};

// Linear sRGB (0..1, CV_32FC3): a grey ramp over the top half, six colour patches below.
cv::Mat scene(cv::Size size);

// The 16-bit RGGB mosaic the camera records of a linear sRGB scene (even size).
cv::Mat mosaic(const cv::Mat &linearSrgb, const Camera &camera = {});

// The 16-bit camera RGB of a linear sRGB scene, every channel at every pixel (the black level
// without its per-position pattern).
cv::Mat demosaiced(const cv::Mat &linearSrgb, const Camera &camera = {});

// Writes a mosaic, or a demosaiced frame as LinearRaw, as an uncompressed DNG with the camera's
// levels, colour matrix and neutral.
bool write(const QString &path, const cv::Mat &frame, const Camera &camera = {}, QString *error = nullptr);

} // namespace cfadng
