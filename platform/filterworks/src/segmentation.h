#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace filterworks {

// Subject mask (CV_8UC1, 255 = subject) of a float RGB image by GrabCut seeded with a frame
// that depends on the subject model ("Subject", "Portrait", "Landscape"); "none" gives an empty mask.
cv::Mat subjectMask(const cv::Mat &rgb, const std::string &model, double sensitivity);

// One brush stroke on the subject mask: the pixels it covers become 255, or 0 when it subtracts.
struct MaskStroke {
    bool subtract = false;
    // Basic brush: a round brush of `diameter` pixels drawn along the path through `points` (image
    // pixel coordinates, a pixel's centre at +0.5).
    double diameter = 0.0;
    std::vector<cv::Point2d> points;
    // AI brush: the superpixels `indices` of the labels made for the AI brush size `brushSize`.
    double brushSize = 0.0;
    std::vector<int> indices;
};

// `strokes` applied in order to `mask` (CV_8UC1); `rgb` is the float RGB image the mask belongs to,
// whose superpixels the AI strokes name.
void applyStrokes(cv::Mat &mask, const cv::Mat &rgb, const std::vector<MaskStroke> &strokes);

// The mask softened by `feathering` (0..1 of a tenth of the short side).
cv::Mat featherMask(const cv::Mat &mask, double feathering);

// Superpixel labels (CV_32SC1, 0..n-1) of a float RGB image on a grid of about `spacing` px,
// grown by watershed on the colour gradient; `bounds` receives each label's bounding box.
cv::Mat superpixels(const cv::Mat &rgb, int spacing, std::vector<cv::Rect> &bounds);

// Superpixel grid spacing for an AI brush size on an image of `size`: the cells of
// SubjectBrush::aiCellSize, at least 4 pixels.
int superpixelSpacing(const cv::Size &size, double brushSize);

} // namespace filterworks
