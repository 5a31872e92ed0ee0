#pragma once

// The face search lives in a plug-in library loaded on first use: OpenCV's network module brings
// libraries that a run looking for no faces never needs. Its fallback, the cascade, is a second
// plug-in that the first loads only when the networks cannot be read.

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
    // prepareFaceSearch (facedetector.h).
    void (*prepare)(const std::string &modelDirectory);
};

struct CascadeApi
{
    // The cascade's faces at least `minFace` px wide in an 8-bit RGB picture, each with an eye in
    // its upper half and, in colour pictures, a third of its middle skin.
    std::vector<cv::Rect> (*detect)(const cv::Mat &rgb8, int minFace);
};

} // namespace filterworks
