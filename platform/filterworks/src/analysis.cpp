#include "analysis.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <QFile>

#include <algorithm>
#include <cmath>

namespace filterworks {

namespace {

cv::Mat toGrey255(const cv::Mat &rgb)
{
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_32F, 255.0);
    return grey;
}

cv::Mat centreWindow(const cv::Mat &m, int window)
{
    const int w = std::min(m.cols, window);
    const int h = std::min(m.rows, window);
    return m(cv::Rect((m.cols - w) / 2, (m.rows - h) / 2, w, h));
}

// Immerkaer's estimate on one plane (8-bit units), leaving out the pixels `edges` marks.
double immerkaer(const cv::Mat &plane, const cv::Mat &inner)
{
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(plane, response, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    response = cv::abs(response);
    const cv::Rect core(1, 1, plane.cols - 2, plane.rows - 2);
    const double count = cv::sum(inner(core))[0];
    if (count < 1)
        return 0.0;
    const double sum = cv::sum(response(core).mul(inner(core)))[0];
    return std::sqrt(CV_PI / 2.0) * sum / (6.0 * count);
}

// 1 where the image is free of strong structure, 0 on the strongest fifth of its edges.
cv::Mat flatAreas(const cv::Mat &grey)
{
    // Edges are found on a smoothed copy so the noise itself does not decide what is left out.
    cv::Mat smooth, gx, gy, mag;
    cv::GaussianBlur(grey, smooth, cv::Size(), 2.0);
    cv::Sobel(smooth, gx, CV_32F, 1, 0);
    cv::Sobel(smooth, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, mag);
    std::vector<float> values(mag.begin<float>(), mag.end<float>());
    auto nth = values.begin() + static_cast<long>(values.size() * 0.8);
    std::nth_element(values.begin(), nth, values.end());
    cv::Mat inner;
    cv::Mat(mag <= *nth).convertTo(inner, CV_32F, 1.0 / 255.0);
    return inner;
}

// Mean per-channel noise of an RGB matrix (0..1) in 8-bit units.
double channelNoise(const cv::Mat &rgb)
{
    if (rgb.cols < 8 || rgb.rows < 8)
        return 0.0;
    const cv::Mat inner = flatAreas(toGrey255(rgb));
    std::vector<cv::Mat> planes;
    cv::split(rgb, planes);
    double total = 0.0;
    for (const cv::Mat &p : planes)
        total += immerkaer(p * 255.0, inner);
    return total / planes.size();
}

} // namespace

double estimateNoiseSigma(const cv::Mat &rgb, int window)
{
    if (rgb.empty())
        return 0.0;
    return channelNoise(centreWindow(rgb, window));
}

double estimateSharpness(const cv::Mat &rgb)
{
    if (rgb.empty())
        return 0.0;
    cv::Mat small = rgb;
    const int longSide = std::max(rgb.cols, rgb.rows);
    if (longSide > 1024) {
        const double f = 1024.0 / longSide;
        cv::resize(rgb, small, cv::Size(), f, f, cv::INTER_AREA);
    }
    cv::Mat lap;
    cv::Laplacian(toGrey255(small), lap, CV_32F, 3);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}

int noiseLevel(double sigma, double iso)
{
    int level = sigma < 2.0 ? 0 : (sigma < 6.0 ? 1 : 2);
    if (iso >= 6400)
        level = std::max(level, 2);
    else if (iso >= 800)
        level = std::max(level, 1);
    return level;
}

int blurLevel(double sharpness)
{
    if (sharpness < 60.0)
        return 2;
    if (sharpness < 250.0)
        return 1;
    return 0;
}

std::string faceCascadePath()
{
    static const char *const candidates[] = {
        "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
        "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml",
    };
    for (const char *path : candidates) {
        if (QFile::exists(QString::fromUtf8(path)))
            return path;
    }
    return {};
}

std::vector<cv::Rect> detectFaces(const cv::Mat &rgb)
{
    std::vector<cv::Rect> faces;
    if (rgb.empty())
        return faces;
    thread_local cv::CascadeClassifier cascade;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        const std::string path = faceCascadePath();
        if (!path.empty())
            cascade.load(path);
    }
    if (cascade.empty())
        return faces;

    const int longSide = std::max(rgb.cols, rgb.rows);
    const double f = longSide > 1024 ? 1024.0 / longSide : 1.0;
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(), f, f, f < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat grey;
    cv::cvtColor(small, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_8U, 255.0);
    cv::equalizeHist(grey, grey);

    std::vector<cv::Rect> found;
    cascade.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(24, 24));
    const cv::Rect bounds(0, 0, rgb.cols, rgb.rows);
    for (const cv::Rect &r : found) {
        cv::Rect scaled(cvRound(r.x / f), cvRound(r.y / f), cvRound(r.width / f), cvRound(r.height / f));
        scaled &= bounds;
        if (!scaled.empty())
            faces.push_back(scaled);
    }
    std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    return faces;
}

} // namespace filterworks
