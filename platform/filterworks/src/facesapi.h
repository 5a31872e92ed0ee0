#pragma once

// The face search lives in a plug-in library loaded on first use: OpenCV's network module brings
// libraries that a run looking for no faces never needs. Its fallback, the cascade, is a second
// plug-in that the first loads only when the networks cannot be read.

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace filterworks {

// The engine's parallelFor (workpool.h): the plug-in's tiles run on the engine's own pool, not on
// a second pool of the plug-in's copy of it.
using ParallelFor = void (*)(const cv::Range &range, const std::function<void(const cv::Range &)> &body);

struct FacesApi
{
    // detectFaces (facedetector.h) run under `stop`, the caller's WorkStop flag (may be null), with
    // its tiles spread by `parallelFor`.
    std::vector<cv::Rect> (*detect)(const cv::Mat &rgb, const std::string &modelDirectory, int minFace,
                                    const std::atomic<bool> *stop, ParallelFor parallelFor);
    // prepareFaceSearch (facedetector.h), with a network ready for each of `threads` threads.
    void (*prepare)(const std::string &modelDirectory, ParallelFor parallelFor, int threads);
};

struct CascadeApi
{
    // The cascade's faces at least `minFace` px wide in an 8-bit RGB picture, each with an eye in
    // its upper half and, in colour pictures, a third of its middle skin.
    std::vector<cv::Rect> (*detect)(const cv::Mat &rgb8, int minFace);
};

} // namespace filterworks
