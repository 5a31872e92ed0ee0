#include "filters.h"

#include "logging.h"

#include <pixbuffer/imagedata.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcFilterworks, "varnel.filterworks")

namespace filterworks {

cv::Mat toFloatRgb(const cv::Mat &src)
{
    if (src.empty())
        return {};
    cv::Mat f;
    src.convertTo(f, CV_32F, 1.0 / double(ImageData::getConversionFactor(src.depth())));
    switch (f.channels()) {
    case 1: cv::cvtColor(f, f, cv::COLOR_GRAY2RGB); break;
    case 4: cv::cvtColor(f, f, cv::COLOR_RGBA2RGB); break;
    default: break;
    }
    return f;
}

cv::Mat fromFloatRgb(const cv::Mat &src, int depth)
{
    cv::Mat out;
    src.convertTo(out, depth, double(ImageData::getConversionFactor(depth)));
    return out;
}

cv::Mat toFloatPlane(const cv::Mat &alpha)
{
    if (alpha.empty())
        return {};
    cv::Mat f;
    alpha.convertTo(f, CV_32F, 1.0 / double(ImageData::getConversionFactor(alpha.depth())));
    return f;
}

cv::Mat fromFloatPlane(const cv::Mat &alpha, int depth)
{
    if (alpha.empty())
        return {};
    cv::Mat out;
    alpha.convertTo(out, depth, double(ImageData::getConversionFactor(depth)));
    return out;
}

cv::Mat denoiseBilateral(const cv::Mat &rgb, double sigma, double strength)
{
    try {
        const double s = std::max(sigma, 1.0) / 255.0;
        const double sigmaColour = s * (1.0 + 3.0 * strength);
        const int diameter = strength > 0.6 ? 9 : 7;
        cv::Mat out;
        cv::bilateralFilter(rgb, out, diameter, sigmaColour, 2.0 + 2.0 * strength);
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "bilateral denoise of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return rgb.clone();
    }
}

cv::Mat denoiseNonLocalMeans(const cv::Mat &rgb, double sigma, double strength)
{
    try {
        // 16-bit with the L1 distance keeps gradations finer than 8-bit steps.
        cv::Mat rgb16, out16;
        rgb.convertTo(rgb16, CV_16U, 65535.0);
        // The L1 distance of two noisy patches is about twice the 8-bit h of the L2 form.
        const float h = static_cast<float>(std::max(sigma, 1.0) * (0.5 + strength) * 2.0 * 257.0);
        cv::fastNlMeansDenoising(rgb16, out16, std::vector<float>{h}, 5, 15, cv::NORM_L1);
        cv::Mat out;
        out16.convertTo(out, CV_32F, 1.0 / 65535.0);
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "non-local means denoise of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return rgb.clone();
    }
}

cv::Mat restoreDetail(const cv::Mat &original, const cv::Mat &denoised, double detail)
{
    const double share = std::clamp(detail, 0.0, 1.0) * 0.4;
    cv::Mat out;
    cv::addWeighted(denoised, 1.0 - share, original, share, 0.0, out);
    return out;
}

cv::Mat unsharpMask(const cv::Mat &rgb, double sigma, double amount, double threshold)
{
    if (amount <= 0.0)
        return rgb.clone();
    try {
        cv::Mat blurred;
        cv::GaussianBlur(rgb, blurred, cv::Size(), sigma);
        cv::Mat diff = rgb - blurred;
        if (threshold > 0.0) {
            cv::Mat mag;
            cv::Mat absDiff = cv::abs(diff);
            cv::cvtColor(absDiff, mag, cv::COLOR_RGB2GRAY);
            cv::Mat keep;
            cv::threshold(mag, keep, threshold, 1.0, cv::THRESH_BINARY);
            cv::Mat keep3;
            cv::cvtColor(keep, keep3, cv::COLOR_GRAY2RGB);
            diff = diff.mul(keep3);
        }
        cv::Mat out = rgb + amount * diff;
        cv::max(out, 0.0, out);
        cv::min(out, 1.0, out);
        return out;
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "sharpening of" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return rgb.clone();
    }
}

cv::Mat recoverFaces(const cv::Mat &rgb, const std::vector<cv::Rect> &faces, double strength)
{
    cv::Mat out = rgb.clone();
    const cv::Rect bounds(0, 0, rgb.cols, rgb.rows);
    const double s = std::clamp(strength, 0.0, 1.0);
    for (const cv::Rect &face : faces) {
        // A margin around the box so the blend fades out on skin, not on the face.
        const int mx = face.width / 4, my = face.height / 4;
        const cv::Rect box = cv::Rect(face.x - mx, face.y - my, face.width + 2 * mx, face.height + 2 * my) & bounds;
        if (box.width < 8 || box.height < 8)
            continue;
        try {
            const cv::Mat patch = rgb(box);
            cv::Mat lab;
            cv::cvtColor(patch, lab, cv::COLOR_RGB2Lab);
            std::vector<cv::Mat> planes;
            cv::split(lab, planes);
            cv::Mat l8;
            planes[0].convertTo(l8, CV_8U, 255.0 / 100.0);
            auto clahe = cv::createCLAHE(1.5 + 1.5 * s, cv::Size(4, 4));
            cv::Mat l8eq;
            clahe->apply(l8, l8eq);
            cv::Mat lEq;
            l8eq.convertTo(lEq, CV_32F, 100.0 / 255.0);
            // Take only the contrast change, so 8-bit steps do not show in smooth skin.
            cv::Mat l8f;
            l8.convertTo(l8f, CV_32F, 100.0 / 255.0);
            planes[0] = planes[0] + (lEq - l8f);
            cv::merge(planes, lab);
            cv::Mat enhanced;
            cv::cvtColor(lab, enhanced, cv::COLOR_Lab2RGB);
            enhanced = unsharpMask(enhanced, std::max(1.0, face.width / 150.0), 0.6 * s, 0.0);

            cv::Mat mask = cv::Mat::zeros(box.size(), CV_32F);
            const cv::Point centre(face.x + face.width / 2 - box.x, face.y + face.height / 2 - box.y);
            cv::ellipse(mask, centre, cv::Size(face.width * 6 / 10, face.height * 7 / 10), 0, 0, 360, cv::Scalar(1.0), cv::FILLED);
            const double feather = std::max(3.0, face.width / 8.0);
            cv::GaussianBlur(mask, mask, cv::Size(), feather);
            mask *= s;
            cv::Mat mask3;
            cv::cvtColor(mask, mask3, cv::COLOR_GRAY2RGB);
            cv::Mat blended = patch.mul(cv::Scalar::all(1.0) - mask3) + enhanced.mul(mask3);
            cv::max(blended, 0.0, blended);
            cv::min(blended, 1.0, blended);
            blended.copyTo(out(box));
        } catch (const cv::Exception &e) {
            qCWarning(lcFilterworks) << "face recovery in" << face.x << face.y << face.width << face.height << "failed:" << e.what();
        }
    }
    return out;
}

} // namespace filterworks
