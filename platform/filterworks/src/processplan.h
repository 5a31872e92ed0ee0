#pragma once

#include <QSize>
#include <QVariantMap>

#include "noisemodel.h"

#include <opencv2/core.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace filterworks {

// What one processing request asks for, read once from a controls map.
struct ProcessPlan {
    struct Denoise {
        bool enabled = false;
        bool strong = false;          // "Severe Noise" / "RAW Strong": chroma noise is cleaned harder
        double strength = 0.5;
        double detail = 0.5;
    };
    struct Sharpen {
        bool enabled = false;
        double lensAmount = 0.0;      // deconvolution of a lens blur whose radius grows with it
        double motionAmount = 0.0;    // unsharp mask with a narrow radius
        double clarity = 0.3;         // higher keeps finer differences (lower threshold)
        bool subjectOnly = false;     // weighed by the subject mask
    };
    struct Enhance {
        bool enabled = false;
        double scale = 1.0;
        // The output side fixed in pixels ("width"/"height" mode, else 0) and the image size it was
        // fixed for: the scale derived from it can miss that side by float error.
        int fixedWidth = 0;
        int fixedHeight = 0;
        QSize imageSize;
        double suppressNoise = 0.0;
        double removeBlur = 0.0;
        double fixCompression = 0.0;
    };
    struct Faces {
        bool enabled = false;
        double strength = 0.8;
        std::optional<std::vector<int>> selected;   // none: every detected face
    };

    Denoise raw;
    Denoise denoise;
    Sharpen sharpen;
    Enhance enhance;
    Faces faces;

    bool anyEnabled() const;
};

// Strength-like values may arrive as text ("50") and on a 0..100 scale; both give 0..1.
double readUnit(const QVariant &value, double fallback);

// `imageSize` is the whole image's size, which the "width"/"height" modes refer to.
ProcessPlan planFromControls(const QVariantMap &controls, const QSize &imageSize);

// The output scales an image of `imageSize` can have (lowest, highest): 0.5..6, and no side over
// 32000 px unless even the lowest gives one.
std::pair<double, double> scaleRange(const QSize &imageSize);

// Output scale of the Enhance step, the plan's scale brought into scaleRange.
double outputScale(const ProcessPlan &plan, const QSize &imageSize);

// One side of an output: `side` pixels at `scale`, truncated to whole pixels, at least one.
int scaledSide(int side, double scale);

// Size of the Enhance step's output for a region of `region` pixels at `scale`: each side scaled,
// but the whole image at the plan's own scale keeps a side fixed in pixels.
cv::Size outputSize(const ProcessPlan &plan, const cv::Size &region, double scale);

// Runs the plan on a colour region (1, 3 or 4 channels, 8U, 16U or 32F) and returns RGB of
// `depth`: the region itself when nothing is enabled, otherwise a new matrix made band by band on
// all cores. `faces` are in the region's coordinates before scaling; `noise` is the measured
// noise of the image. `subject` (CV_8UC1 of the region's size, 255 = subject) weighs sharpening
// when it is for the subject only; elsewhere the output is what it would be without sharpening.
// `alpha`, when given and not empty (one plane of the region's size), weighs colour in resampling
// and is resampled with it, in place.
cv::Mat runPlan(const ProcessPlan &plan, const cv::Mat &region, double scale, const NoiseProfile &noise,
                const std::vector<cv::Rect> &faces, int depth, const cv::Mat &subject = cv::Mat(),
                cv::Mat *alpha = nullptr);

} // namespace filterworks
