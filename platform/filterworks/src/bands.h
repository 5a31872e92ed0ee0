#pragma once

#include <opencv2/core.hpp>

#include <functional>

namespace filterworks {

// Work on one band of rows: gets the band with its margins as float RGB (CV_32FC3, 0..1), its own
// to release once used, and returns a matrix of the same size. Runs single-threaded; bands run in
// parallel.
using BandOperation = std::function<cv::Mat(cv::Mat floatBand)>;

// Runs `operation` over horizontal bands of `source` (1, 3 or 4 channels; 8U, 16U or 32F) on all
// cores and assembles the bands' own rows into a CV_<depth>C3 result. Each band is handed `margin`
// extra rows above and below (fewer at the image edges) so filters with a reach up to the margin
// give the same rows as on the whole image. Bands start on multiples of `rowAlignment`. Only one
// band's float copy per worker exists at a time.
cv::Mat processInBands(const cv::Mat &source, int margin, int rowAlignment, const BandOperation &operation,
                       int depth);

} // namespace filterworks
