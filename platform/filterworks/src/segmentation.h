#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace filterworks {

// Subject mask (CV_8UC1, 255 = subject) of a float RGB image by GrabCut seeded with a frame
// that depends on the subject model ("Subject", "Portrait", "Landscape"); "none" gives an empty mask.
cv::Mat subjectMask(const cv::Mat &rgb, const std::string &model, double sensitivity);

// The mask softened by `feathering` (0..1 of a tenth of the short side).
cv::Mat featherMask(const cv::Mat &mask, double feathering);

// Superpixel labels (CV_32SC1, 0..n-1) of a float RGB image on a grid of about `spacing` px,
// grown by watershed on the colour gradient; `bounds` receives each label's bounding box.
cv::Mat superpixels(const cv::Mat &rgb, int spacing, std::vector<cv::Rect> &bounds);

} // namespace filterworks
