/*
 * Filters for pictures held as float RGB in 0..1: denoising, sharpening, resampling and face
 * recovery, with the conversions into and out of that format. Callers convert with toFloatRgb, run
 * filters and go back with fromFloatRgb; recoverFaces does this itself for the patch around each
 * face and writes into the caller's picture. OpenCV errors caught in the filters are logged, and
 * the result then tells the caller: denoise and resample return an empty matrix, unsharpMask an
 * unsharpened copy, and recoverFaces leaves that face as it was.
 */
#include "filters.h"

#include "dctdenoise.h"
#include "logging.h"

#include <pixbuffer/imagedata.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcFilterworks, "varnel.filterworks")

namespace filterworks {

// Scales by the source depth's conversion factor, repeats a single channel three times and drops a
// fourth. The result has its own pixels even when the source is float RGB already.
cv::Mat toFloatRgb(const cv::Mat &src)
{
    if (src.empty())
        return {};
    cv::Mat f;
    src.convertTo(f, CV_32F, 1.0 / ImageData::getConversionFactor(src.depth()));
    switch (f.channels()) {
    case 1: cv::cvtColor(f, f, cv::COLOR_GRAY2RGB); break;
    case 4: cv::cvtColor(f, f, cv::COLOR_RGBA2RGB); break;
    default: break;
    }
    return f;
}

cv::Mat fromFloatRgb(const cv::Mat &src, int depth)
{
    cv::Mat out(src.size(), CV_MAKETYPE(depth, src.channels()));
    fromFloatRgb(src, out);
    return out;
}

void fromFloatRgb(const cv::Mat &src, cv::Mat &dst)
{
    // With size and channels equal, convertTo finds dst already fitting and writes into its
    // memory. That lets recoverFaces pass a view into a larger picture.
    CV_Assert(dst.size() == src.size() && dst.channels() == src.channels());
    src.convertTo(dst, dst.depth(), ImageData::getConversionFactor(dst.depth()));
}

// The weights add up to 1, so a neutral pixel of 0.5 stays 0.5 and limits in grey are on the same
// scale as the channels.
cv::Mat greyOf(const cv::Mat &rgb)
{
    cv::Mat grey;
    cv::transform(rgb, grey, cv::Matx13f(0.299f, 0.587f, 0.114f));
    return grey;
}

cv::Mat denoise(cv::Mat rgb, const NoiseProfile &noise, double detail)
{
    // Taken before rgb is moved away, as the warning below still needs it.
    const cv::Size size = rgb.size();
    try {
        return dctDenoise(std::move(rgb), noise, kDctDenoiseStride, std::clamp(detail, 0.0, 1.0) * 0.3);
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "denoise of" << size.width << "x" << size.height << "failed:" << e.what();
        return {};
    }
}

// A sigma of 1.5 gives 6 + 1 = 7.
int unsharpMargin(double sigma)
{
    // OpenCV's Gaussian kernel for float images reaches 4 sigma; one more row for the 3x3 limit.
    return int(std::ceil(4.0 * sigma)) + 1;
}

cv::Mat unsharpMask(const cv::Mat &rgb, double sigma, double amount, const cv::Mat &gate, bool withinNeighbours)
{
    if (amount <= 0.0)
        return rgb.clone();
    try {
        // The blur, then the detail, then the result, all in one matrix.
        cv::Mat out;
        cv::GaussianBlur(rgb, out, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
        // From here out holds the detail, picture minus blur; the loop below reads each value once
        // before overwriting it with the result.
        cv::subtract(rgb, out, out);
        cv::Mat low, high;
        if (withinNeighbours) {
            // An empty kernel means 3 x 3, so low and high are each channel's extremes among a
            // pixel and its direct neighbours.
            cv::erode(rgb, low, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            cv::dilate(rgb, high, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        }
        for (int y = 0; y < rgb.rows; ++y) {
            const cv::Vec3f *src = rgb.ptr<cv::Vec3f>(y);
            const float *g = gate.empty() ? nullptr : gate.ptr<float>(y);
            cv::Vec3f *dst = out.ptr<cv::Vec3f>(y);
            const cv::Vec3f *lo = withinNeighbours ? low.ptr<cv::Vec3f>(y) : nullptr;
            const cv::Vec3f *hi = withinNeighbours ? high.ptr<cv::Vec3f>(y) : nullptr;
            for (int x = 0; x < rgb.cols; ++x) {
                // The gate, a float matrix of the picture's size, scales the amount per pixel: 0
                // leaves the pixel alone, 1 sharpens in full.
                const float a = float(amount) * (g ? g[x] : 1.0f);
                for (int c = 0; c < 3; ++c) {
                    // With source 0.5, blur 0.4 and a = 1 this gives 0.6; if the brightest
                    // neighbour is 0.55, the limit below cuts it to 0.55 and no halo forms.
                    float v = src[x][c] + a * dst[x][c];
                    if (lo)
                        v = std::clamp(v, lo[x][c], hi[x][c]);
                    dst[x][c] = std::clamp(v, 0.0f, 1.0f);
                }
            }
        }
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "sharpening of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return rgb.clone();
    }
}

// Keeps the grey value of each sharpened pixel within the original's range in a square of 2 *
// radius + 1 px, widened by margin on both sides. The margin must not be negative, or the lower
// limit could pass the upper one, which std::clamp does not allow.
void limitOvershoot(const cv::Mat &original, cv::Mat &sharpened, int radius, double margin)
{
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat low, high;
    {
        const cv::Mat grey = greyOf(original);
        cv::erode(grey, low, window, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(grey, high, window, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    }
    const cv::Mat sharpenedGrey = greyOf(sharpened);
    const float m = float(margin);
    for (int y = 0; y < sharpened.rows; ++y) {
        const float *lo = low.ptr<float>(y), *hi = high.ptr<float>(y), *g = sharpenedGrey.ptr<float>(y);
        cv::Vec3f *dst = sharpened.ptr<cv::Vec3f>(y);
        for (int x = 0; x < sharpened.cols; ++x) {
            // With a local maximum of 0.6, a margin of 0.02 and a grey of 0.7, the shift is -0.08.
            // Adding it equally to the three channels keeps their differences, and so the hue,
            // unless one hits 0 or 1.
            const float shift = std::clamp(g[x], lo[x] - m, hi[x] + m) - g[x];
            if (shift != 0.0f) {
                for (int c = 0; c < 3; ++c)
                    dst[x][c] = std::clamp(dst[x][c] + shift, 0.0f, 1.0f);
            }
        }
    }
}

cv::Mat resample(const cv::Mat &rgb, const cv::Size &size)
{
    // Decided by area alone: 100 x 100 to 300 x 50 counts as enlarging, though the height shrinks.
    // An unchanged area takes the INTER_AREA branch.
    const bool enlarging = size.area() > rgb.size().area();
    try {
        cv::Mat out;
        cv::resize(rgb, out, size, 0, 0, enlarging ? cv::INTER_LANCZOS4 : cv::INTER_AREA);
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "resampling" << rgb.cols << "x" << rgb.rows << "to" << size.width << "x"
                                 << size.height << "failed:" << e.what();
        return {};
    }
}

// Resizes colour weighted by alpha, so the hidden colour of transparent pixels does not bleed into
// visible edges. On success alpha is replaced by its resized version in the same depth; when a
// resampling fails it stays untouched.
cv::Mat resample(const cv::Mat &rgb, const cv::Size &size, cv::Mat &alpha)
{
    // Below this alpha (a quarter of an 8-bit step) the division by alpha is left out.
    constexpr float kVisible = 1.0f / 1024.0f;
    cv::Mat weight;
    alpha.convertTo(weight, CV_32F, 1.0 / ImageData::getConversionFactor(alpha.depth()));
    std::vector<cv::Mat> planes;
    cv::split(rgb, planes);
    // Opaque red beside transparent green, mixed half and half, gives red 0.5 and alpha 0.5; the
    // division further down restores red 1 with no green.
    for (cv::Mat &plane : planes)
        plane = plane.mul(weight);
    planes.push_back(weight);
    cv::Mat premultiplied;
    cv::merge(planes, premultiplied);
    // The last plane shares its memory with weight, so both must let go before it is freed ahead
    // of the resampling.
    planes.clear();
    weight.release();
    // Colour and alpha in one matrix: one filter for both.
    premultiplied = resample(premultiplied, size);
    // The unweighted resampling supplies the colour where alpha is too small to divide by.
    cv::Mat out = resample(rgb, size);
    if (premultiplied.empty() || out.empty())
        return {};
    cv::Mat resizedWeight(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        const cv::Vec4f *src = premultiplied.ptr<cv::Vec4f>(y);
        cv::Vec3f *dst = out.ptr<cv::Vec3f>(y);
        float *a = resizedWeight.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            // Divided by the alpha as resampled, ringing included, so that a flat colour stays flat.
            if (src[x][3] > kVisible) {
                for (int c = 0; c < 3; ++c)
                    dst[x][c] = std::clamp(src[x][c] / src[x][3], 0.0f, 1.0f);
            }
            a[x] = std::clamp(src[x][3], 0.0f, 1.0f);
        }
    }
    alpha = fromFloatRgb(resizedWeight, alpha.depth());
    return out;
}

// The floor of 0.5 holds up to a scale of about 1.4; a scale of 2 gives 0.7 and 4 gives 1.4.
double upscaleSharpenSigma(double scale)
{
    return std::max(0.5, 0.35 * scale);
}

namespace {

// One face made clean: blotches and noise smoothed by an edge-preserving filter; features
// (eyes, brows, lips) sharpened without halos, skin left smooth so it gains no local contrast.
cv::Mat recoverFace(const cv::Mat &patch, int faceWidth, double strength)
{
    cv::Mat smooth;
    // The -1 lets OpenCV derive the window from the spatial sigma. That sigma is 1.5 for faces up
    // to 60 px wide and 5 for 200 px; the colour sigma runs from 0.04 to 0.08 on the 0..1 scale.
    cv::bilateralFilter(patch, smooth, -1, 0.04 + 0.04 * strength, std::max(1.5, faceWidth / 40.0));
    const cv::Mat sharp = unsharpMask(smooth, std::max(1.0, faceWidth / 100.0), 0.8 * strength, {}, true);

    // Skin: a YCrCb box, softened so sharpened features fade into it.
    cv::Mat ycrcb, skin;
    // The limits of the box are 8-bit values, so the float patch is converted first.
    cv::cvtColor(fromFloatRgb(patch, CV_8U), ycrcb, cv::COLOR_RGB2YCrCb);
    cv::inRange(ycrcb, cv::Scalar(40, 133, 77), cv::Scalar(255, 173, 127), skin);
    skin.convertTo(skin, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(skin, skin, cv::Size(), 1.5);
    cv::cvtColor(skin, skin, cv::COLOR_GRAY2RGB);
    // A skin weight of 1 yields smooth, 0 yields sharp, and values between mix the two.
    return sharp + skin.mul(smooth - sharp);
}

} // namespace

// Works in place on a three-channel picture of any depth the conversions handle. Faces are taken
// in order, so where two patches overlap the later one starts from the earlier one's result.
void recoverFaces(cv::Mat &image, const std::vector<cv::Rect> &faces, double strength)
{
    const cv::Rect bounds(0, 0, image.cols, image.rows);
    const double s = std::clamp(strength, 0.0, 1.0);
    for (const cv::Rect &face : faces) {
        if (face.width < 8 || face.height < 8)
            continue;
        // An ellipse over the face, feathered over at least 8 px; the patch reaches three
        // feather widths beyond it, where the change has faded to nothing.
        const double feather = std::max(kFaceFeather, face.width / 8.0);
        // Half-axes, so a 100 x 100 face gets an ellipse 120 px wide and 140 px high.
        const cv::Size axes(face.width * 6 / 10, face.height * 7 / 10);
        const int reach = int(std::ceil(3.0 * feather)) + 1;
        const cv::Point centre(face.x + face.width / 2, face.y + face.height / 2);
        const cv::Rect box = cv::Rect(centre.x - axes.width - reach, centre.y - axes.height - reach,
                                      2 * (axes.width + reach), 2 * (axes.height + reach)) & bounds;
        if (box.empty())
            continue;
        // Caught per face, so one failure does not stop the remaining faces.
        try {
            const cv::Mat patch = toFloatRgb(image(box));
            const cv::Mat recovered = recoverFace(patch, face.width, s);
            cv::Mat mask = cv::Mat::zeros(box.size(), CV_32F);
            // The centre is moved into the patch's coordinates, which start at the clipped box.
            // Filling with s makes the strength the peak of the blend, on top of its effect inside
            // recoverFace.
            cv::ellipse(mask, centre - box.tl(), axes, 0, 0, 360, cv::Scalar(s), cv::FILLED);
            cv::GaussianBlur(mask, mask, cv::Size(), feather);
            cv::Mat mask3;
            cv::cvtColor(mask, mask3, cv::COLOR_GRAY2RGB);
            cv::Mat blended = patch + mask3.mul(recovered - patch);
            // A header onto the picture's own pixels, so the conversion below writes straight into
            // image.
            cv::Mat target = image(box);
            fromFloatRgb(blended, target);
        } catch (const cv::Exception &e) {
            qCWarning(lcFilterworks) << "face recovery in" << face.x << face.y << face.width << face.height << "failed:" << e.what();
        }
    }
}

} // namespace filterworks
