#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace filterworks {

// Faces at least `minFace` px wide in `rgb` (1, 3 or 4 channels; 8U, 16U or 32F), in its pixel
// coordinates, sorted by left then top. The face network in `modelDirectory` searches a pyramid of
// tiles; without it a cascade is used whose finds must show an eye and skin. With `parallel` the
// tiles are spread over the engine's pool, each thread on a network of its own; otherwise they run
// in turn on the calling thread, on one network per process. Both find the same faces.
std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, const std::string &modelDirectory, int minFace = 24,
                                  bool parallel = false);

// Loads the face search and readies the networks in `modelDirectory` for each of the engine's
// threads, so that the first parallel search does not wait for them.
void prepareFaceSearch(const std::string &modelDirectory);

} // namespace filterworks
