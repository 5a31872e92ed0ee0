#pragma once

#include <QString>

#include <opencv2/core.hpp>

namespace filterworks {

// Memory the steps take per pixel of their output, at least: a band's float working copies and
// the result (35.5 bytes were measured for a fourfold enlargement alone, 40 with denoising and
// sharpening as well).
inline constexpr double kBytesPerOutputPixel = 34.0;

// Memory this process can have now in bytes: the system's available memory and free swap, else
// the physical memory; 0 when neither can be read.
double availableMemory();

// Why an output of `output` pixels cannot be made with `memory` bytes, or an empty text when it
// can (or when `memory` is unknown). A result that cannot fit fails at once instead of driving
// the machine out of memory part way.
QString memoryShortfall(const cv::Size &output, double memory);

} // namespace filterworks
