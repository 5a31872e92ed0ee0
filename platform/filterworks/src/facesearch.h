#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <vector>

namespace filterworks {

struct FaceCandidate {
    cv::Rect2f box;   // picture pixels
    float score = 0.0f;
};

// The search network's faces at least about `minFace` px wide in the 8-bit RGB `rgb8`, over a
// pyramid of square tiles: the smallest tiles show a `minFace` face at the network's smallest
// reliable size, each level doubles the tile, the last covers the picture. The tiles are shared
// among `nets` (instances of the search network), each on a thread of its own; the faces come in
// tile order, as one network taking the tiles in turn finds them. Empty once the caller's
// WorkStop is set.
std::vector<FaceCandidate> searchTiles(std::vector<cv::dnn::Net> &nets, const cv::Mat &rgb8, int minFace);

} // namespace filterworks
