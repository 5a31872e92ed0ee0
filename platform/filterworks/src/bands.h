#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace filterworks {

// A step's input rows, read again as float RGB (CV_32FC3, 0..1) after the step has let them go:
// a band's first step reads them from the source image, a later one from a copy kept meanwhile.
class BandInput
{
public:
    // `rows` of the source (1, 3 or 4 channels; 8U, 16U or 32F) or the step's own float input.
    explicit BandInput(const cv::Mat &rows) : m_rows(rows) {}
    int rows() const { return m_rows.rows; }
    cv::Mat read(const cv::Range &range) const;

private:
    cv::Mat m_rows;
};

// One step of work on a band: a filter on float RGB (CV_32FC3, 0..1) that returns a matrix of the
// same size, single-threaded (bands run in parallel), and the rows of margin it needs above and
// below so that the rows that far inside come out as on the whole image. The step gets the rows
// handed over, so it can let them go once it has what it needs from them, and `input` to read
// them again.
struct BandStep {
    int margin = 0;
    std::function<cv::Mat(cv::Mat rows, const BandInput &input)> run;
};

// Runs `steps` in turn over horizontal bands of `source` (1, 3 or 4 channels; 8U, 16U or 32F) on
// all cores and assembles the bands' own rows into a CV_<depth>C3 result. Each band starts with
// the sum of the steps' margins above and below (fewer at the image edges); after each step it
// drops the rows the later steps no longer reach, so they work on fewer rows. Bands and the rows
// each step gets start on multiples of `rowAlignment`. Only one band's float copy per worker and
// step exists at a time.
// A run stopped through a WorkStop returns an empty matrix.
cv::Mat processInBands(const cv::Mat &source, const std::vector<BandStep> &steps, int rowAlignment, int depth);

} // namespace filterworks
