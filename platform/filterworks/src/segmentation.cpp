/*
 * Builds and edits subject masks and cuts images into superpixels with OpenCV. subjectMask makes a
 * hard mask, applyStrokes paints on it in place and featherMask returns a softened copy, so a
 * caller runs them in that order. applyStrokes makes the superpixels again from the image and the
 * brush size instead of receiving them, so the indices of a stroke fit only when the labels they
 * were picked from came from the same image and spacing. When OpenCV throws, subjectMask falls
 * back to an all-zero mask and superpixels to one label for the whole image.
 */
#include "segmentation.h"

#include "filters.h"
#include "logging.h"
#include <pixkit/subjectbrush.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <map>

namespace filterworks {

namespace {

// GrabCut draws its colour models' starting points from OpenCV's per-thread generator: seeded
// the same every time, a photo gets the same mask on any thread, and the thread's own sequence
// goes on afterwards as it was.
class FixedSeed
{
public:
    FixedSeed()
        : m_saved(cv::theRNG())
    {
        cv::theRNG() = cv::RNG(0x5eed);
    }
    ~FixedSeed() { cv::theRNG() = m_saved; }
    FixedSeed(const FixedSeed &) = delete;
    FixedSeed &operator=(const FixedSeed &) = delete;

private:
    cv::RNG m_saved;
};

} // namespace

cv::Mat subjectMask(const cv::Mat &rgb, const std::string &model, double sensitivity)
{
    cv::Mat mask = cv::Mat::zeros(rgb.size(), CV_8UC1);
    if (rgb.empty() || model == "none")
        return mask;
    try {
        const int longSide = std::max(rgb.cols, rgb.rows);
        // Only ever shrinks: a long side of 2048 gives 0.25, one of 300 keeps 1.0.
        const double f = longSide > 512 ? 512.0 / longSide : 1.0;
        cv::Mat small;
        cv::resize(fromFloatRgb(rgb, CV_8U), small, cv::Size(), f, f, cv::INTER_AREA);
        cv::Mat bgr;
        cv::cvtColor(small, bgr, cv::COLOR_RGB2BGR);
        // Where a subject of this kind usually stands.
        double left = 0.08, top = 0.08, right = 0.08, bottom = 0.08;
        if (model == "Portrait") {
            left = right = 0.2;
            top = 0.05;
            bottom = 0.0;
        } else if (model == "Landscape") {
            top = 0.3;
            bottom = 0.02;
        }
        // GrabCut takes everything outside this frame as certain background. A portrait copy of
        // 400 x 512 gets x 80, y 25, width 240 and height 486, so the frame reaches the bottom
        // edge.
        const cv::Rect frame(int(left * bgr.cols), int(top * bgr.rows), int(bgr.cols * (1.0 - left - right)),
                             int(bgr.rows * (1.0 - top - bottom)));
        if (frame.width < 4 || frame.height < 4)
            return mask;
        cv::Mat labels, bgModel, fgModel;
        // Lives until the try block is left, so the thread's generator is restored even when
        // grabCut throws.
        const FixedSeed seed;
        // Sensitivity sets the number of GrabCut iterations, 2 to 5: 0.5 gives 2 + int(1.5) = 3.
        cv::grabCut(bgr, labels, frame, bgModel, fgModel, 2 + int(3 * std::clamp(sensitivity, 0.0, 1.0)),
                    cv::GC_INIT_WITH_RECT);
        cv::Mat fg = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
        // Enlarging the 0/255 mask linearly leaves grey steps along its edge; the threshold below
        // makes it two-valued again.
        cv::resize(fg, mask, rgb.size(), 0, 0, cv::INTER_LINEAR);
        cv::threshold(mask, mask, 127, 255, cv::THRESH_BINARY);
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "subject mask of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        mask.setTo(0);
    }
    return mask;
}

void applyStrokes(cv::Mat &mask, const cv::Mat &rgb, const std::vector<MaskStroke> &strokes)
{
    // Superpixel labels and their count by grid spacing, made once for the strokes that need them.
    std::map<int, std::pair<cv::Mat, size_t>> superpixelsBySpacing;
    for (const MaskStroke &stroke : strokes) {
        const uchar value = stroke.subtract ? 0 : 255;
        // Drawn with 4 fractional bits, a pixel's centre moved to OpenCV's whole coordinates.
        constexpr int kShift = 4;
        constexpr double kOne = 1 << kShift;
        const auto fixed = [](const cv::Point2d &p) {
            return cv::Point(cvRound((p.x - 0.5) * kOne), cvRound((p.y - 0.5) * kOne));
        };
        // The radius carries the 4 fractional bits as well: a diameter of 5 gives 2.5 * 16 = 40. A
        // point at 10.5 becomes 160, the middle of pixel 10. The thickness of cv::line has no such
        // bits and stays in whole pixels.
        const int radius = cvRound(std::max(stroke.diameter, 0.0) / 2 * kOne);
        // The pointer's samples lie far apart on a fast stroke: the brush covers the path between them.
        const int thickness = std::max(1, cvRound(stroke.diameter));
        for (size_t i = 0; i < stroke.points.size(); ++i) {
            cv::circle(mask, fixed(stroke.points[i]), radius, cv::Scalar(value), cv::FILLED, cv::LINE_8, kShift);
            if (i > 0)
                cv::line(mask, fixed(stroke.points[i - 1]), fixed(stroke.points[i]), cv::Scalar(value), thickness,
                         cv::LINE_8, kShift);
        }
        if (stroke.indices.empty())
            continue;
        const int spacing = superpixelSpacing(rgb.size(), stroke.brushSize);
        // The first use of a spacing inserts an empty matrix, which is what the next check looks
        // for.
        auto &[labels, count] = superpixelsBySpacing[spacing];
        if (labels.empty()) {
            std::vector<cv::Rect> bounds;
            labels = superpixels(rgb, spacing, bounds);
            count = bounds.size();
        }
        std::vector<bool> painted(count, false);
        for (int index : stroke.indices) {
            // Indices outside the labels are ignored, and a repeated index changes nothing.
            if (index >= 0 && size_t(index) < count)
                painted[index] = true;
        }
        for (int y = 0; y < mask.rows; ++y) {
            const int *label = labels.ptr<int>(y);
            uchar *dst = mask.ptr<uchar>(y);
            for (int x = 0; x < mask.cols; ++x) {
                // The cast turns a negative label into a huge number, so one comparison guards
                // both ends. The labels have the size of `rgb`, so `mask` must have it too.
                if (size_t(label[x]) < count && painted[label[x]])
                    dst[x] = value;
            }
        }
    }
}

cv::Mat featherMask(const cv::Mat &mask, double feathering)
{
    // On 1000 x 800 a feathering of 0.2 gives a sigma of 0.2 * 800 / 10 = 16.
    const double sigma = std::clamp(feathering, 0.0, 1.0) * std::min(mask.cols, mask.rows) / 10.0;
    // Too little to soften, but still a copy, so the result never shares pixels with the hard
    // mask.
    if (sigma < 0.5)
        return mask.clone();
    cv::Mat out;
    cv::GaussianBlur(mask, out, cv::Size(), sigma);
    return out;
}

cv::Mat superpixels(const cv::Mat &rgb, int spacing, std::vector<cv::Rect> &bounds)
{
    bounds.clear();
    cv::Mat labels(rgb.size(), CV_32SC1, cv::Scalar(0));
    if (rgb.empty())
        return labels;
    // A spacing of zero would keep the seed loops below from advancing.
    spacing = std::max(spacing, 4);
    try {
        cv::Mat img8 = fromFloatRgb(rgb, CV_8U);
        cv::Mat markers(rgb.size(), CV_32SC1, cv::Scalar(0));
        // Seeds count from 1 because watershed reads 0 as undecided. The returned labels are one
        // lower.
        int next = 1;
        for (int y = spacing / 2; y < rgb.rows; y += spacing) {
            for (int x = spacing / 2; x < rgb.cols; x += spacing)
                markers.at<int>(y, x) = next++;
        }
        // An image narrower or lower than half the spacing gets no seed from the grid; one in the
        // middle makes it a single region.
        if (next == 1)
            markers.at<int>(rgb.rows / 2, rgb.cols / 2) = next++;
        cv::Mat bgr;
        cv::cvtColor(img8, bgr, cv::COLOR_RGB2BGR);
        cv::watershed(bgr, markers);
        // Watershed lines (-1) join the neighbouring region on their left or above.
        for (int y = 0; y < markers.rows; ++y) {
            int *row = markers.ptr<int>(y);
            for (int x = 0; x < markers.cols; ++x) {
                if (row[x] > 0)
                    continue;
                // The scan has already filled everything to the left and above, so only the
                // top-left pixel ever needs its right neighbour.
                int v = x > 0 ? row[x - 1] : 0;
                if (v <= 0 && y > 0)
                    v = markers.at<int>(y - 1, x);
                if (v <= 0 && x + 1 < markers.cols)
                    v = row[x + 1];
                row[x] = v > 0 ? v : 1;
            }
        }
        // Slot 0 stays unused. A maximum still at -1 marks a label without pixels.
        std::vector<cv::Point> minP(next, cv::Point(INT_MAX, INT_MAX)), maxP(next, cv::Point(-1, -1));
        for (int y = 0; y < markers.rows; ++y) {
            const int *src = markers.ptr<int>(y);
            int *dst = labels.ptr<int>(y);
            for (int x = 0; x < markers.cols; ++x) {
                const int l = src[x];
                dst[x] = l - 1;
                minP[l] = cv::Point(std::min(minP[l].x, x), std::min(minP[l].y, y));
                maxP[l] = cv::Point(std::max(maxP[l].x, x), std::max(maxP[l].y, y));
            }
        }
        for (int l = 1; l < next; ++l) {
            // The far corner of a Rect is exclusive, hence the + 1. A label without pixels gets an
            // empty box, so that bounds[i] still belongs to label i.
            bounds.push_back(maxP[l].x < 0 ? cv::Rect()
                                           : cv::Rect(minP[l], cv::Point(maxP[l].x + 1, maxP[l].y + 1)));
        }
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "superpixels of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        // assign drops any boxes collected before the failure, so the list matches the single
        // label 0.
        bounds.assign(1, cv::Rect(0, 0, rgb.cols, rgb.rows));
        labels.setTo(0);
    }
    return labels;
}

int superpixelSpacing(const cv::Size &size, double brushSize)
{
    return std::max(4, int(SubjectBrush::aiCellSize(brushSize, std::min(size.width, size.height))));
}

} // namespace filterworks
