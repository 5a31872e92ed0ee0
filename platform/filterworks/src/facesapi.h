#pragma once

// The face search lives in a plug-in library loaded on first use: OpenCV's network and cascade
// modules bring a dozen libraries that a run looking for no faces never needs.

#include <opencv2/core.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace filterworks {

struct FacesApi
{
    // detectFaces (facedetector.h) run under `stop`, the caller's WorkStop flag (may be null).
    std::vector<cv::Rect> (*detect)(const cv::Mat &rgb, const std::string &modelDirectory, int minFace,
                                    const std::atomic<bool> *stop);
};

} // namespace filterworks
