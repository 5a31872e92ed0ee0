#include "bands.h"

#include "filters.h"
#include "workpool.h"
#include "workstop.h"

#include <algorithm>

namespace filterworks {

namespace {

int roundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Rows of margin `steps` need together.
int reachOf(const std::vector<BandStep> &steps)
{
    int reach = 0;
    for (const BandStep &step : steps)
        reach += std::max(0, step.margin);
    return reach;
}

// Runs the steps on one band of `source` that holds `above` and `below` rows of margin and
// returns its own rows as float RGB; empty once `stop` is set.
cv::Mat runBand(const cv::Mat &source, int above, int below, const std::vector<BandStep> &steps, int align,
                const std::atomic<bool> *stop)
{
    cv::Mat rows = toFloatRgb(source);
    int reach = reachOf(steps);   // of the steps still to run
    for (size_t i = 0; i < steps.size(); ++i) {
        if (stop && stop->load())
            return {};
        const BandStep &step = steps[i];
        // The first step's input can be read again from the source; a later one's is kept for it.
        // Each step's input goes as soon as the step lets it go.
        const BandInput input(i == 0 ? source : rows);
        rows = step.run(std::move(rows), input);
        reach -= std::max(0, step.margin);
        // Rows beyond the later steps' reach: dropped, whole multiples of `align` at the top, and
        // let go of before a later step runs (a view would keep them).
        const int dropAbove = std::max(0, above - reach) / align * align;
        const int dropBelow = std::max(0, below - reach);
        rows = rows.rowRange(dropAbove, rows.rows - dropBelow);
        if (dropAbove + dropBelow > 0 && i + 1 < steps.size())
            rows = rows.clone();
        above -= dropAbove;
        below -= dropBelow;
    }
    return rows.rowRange(above, rows.rows - below);
}

} // namespace

cv::Mat BandInput::read(const cv::Range &range) const
{
    return toFloatRgb(m_rows.rowRange(range));
}

cv::Mat processInBands(const cv::Mat &source, const std::vector<BandStep> &steps, int rowAlignment, int depth)
{
    if (source.empty())
        return {};
    const int align = std::max(1, rowAlignment);
    const int margin = roundUp(reachOf(steps), align);
    // Enough bands to keep every worker busy, tall enough that the margins stay a small overhead
    // while there are rows enough for a band per worker.
    const int workers = WorkPool::engine().threads();
    const int bandRows = roundUp(std::max({64, std::min(4 * margin, source.rows / workers), source.rows / (2 * workers)}), align);
    const int bandCount = (source.rows + bandRows - 1) / bandRows;

    // The workers are other threads: they see the caller's stop.
    const std::atomic<bool> *stop = currentStop();
    const auto stopped = [stop] { return stop && stop->load(); };
    cv::Mat result(source.size(), CV_MAKETYPE(depth, 3));
    parallelFor(cv::Range(0, bandCount), [&](const cv::Range &range) {
        for (int band = range.start; band < range.end && !stopped(); ++band) {
            const int top = band * bandRows;
            const int bottom = std::min(source.rows, top + bandRows);
            const int from = std::max(0, top - margin);
            const int to = std::min(source.rows, bottom + margin);
            const cv::Mat own = runBand(source.rowRange(from, to), top - from, to - bottom, steps, align, stop);
            if (own.empty())
                return;
            CV_Assert(own.type() == CV_32FC3 && own.rows == bottom - top && own.cols == source.cols);
            cv::Mat target = result.rowRange(top, bottom);
            fromFloatRgb(own, target);
        }
    });
    return stopped() ? cv::Mat() : result;
}

} // namespace filterworks
