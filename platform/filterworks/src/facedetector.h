#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace filterworks {

// Faces at least `minFace` px wide in `rgb` (1, 3 or 4 channels; 8U, 16U or 32F), in its pixel
// coordinates, sorted by left then top. The face network in `modelDirectory` searches a pyramid of
// tiles; without it a cascade is used whose finds must show an eye and skin.
std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, const std::string &modelDirectory, int minFace = 24);

// Loads the face search and reads its networks in `modelDirectory` ahead of a search; the first
// search on any thread takes them (waiting for them while they are being read) instead of reading
// its own.
void prepareFaceSearch(const std::string &modelDirectory);

} // namespace filterworks
