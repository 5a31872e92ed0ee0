/*
 * Supplies tests with repeatable pictures, file helpers, a picture comparison and a wait for
 * signals. The pictures are computed as fractions of full scale and converted to the requested
 * depth last, so every depth shows the same scene; the comparison undoes that scaling.
 */
#pragma once

#include <pixbuffer/imagedata.h>

#include <QFile>
#include <QSignalSpy>
#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace picfiletest {

inline QString testFile(const char *relative)
{
    return QStringLiteral(VARNEL_TESTDATA_DIR "/") + QString::fromUtf8(relative);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Opening for writing empties an existing file, so no old bytes remain behind shorter new
    // ones.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An odd-sized RGB image with gradients and a few hard edges, so that a flipped, shifted or
// channel-swapped copy is far from it.
inline cv::Mat pattern(int depth, cv::Size size = {97, 61})
{
    cv::Mat m(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            m.at<cv::Vec3f>(y, x) = {float(x) / size.width, float(y) / size.height,
                                     0.5f + 0.5f * std::sin(x / 7.0f) * std::cos(y / 5.0f)};
        }
    }
    cv::rectangle(m, {10, 5, 20, 12}, cv::Scalar(1, 0, 0), cv::FILLED);
    // Full scale is 255, 65535 or, for float, 1.
    const double scale = depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 1.0;
    cv::Mat out;
    m.convertTo(out, depth, scale);
    return out;
}

inline cv::Mat alphaPattern(int depth, cv::Size size = {97, 61})
{
    cv::Mat a(size, CV_32F);
    // Alpha rises from 0 in the top row to 1 in the bottom one, so the height must be at least 2.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            a.at<float>(y, x) = float(y) / (size.height - 1);
    const double scale = depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 1.0;
    cv::Mat out;
    a.convertTo(out, depth, scale);
    return out;
}

// Mean absolute difference of two matrices as a fraction of full scale.
inline double meanDifference(const cv::Mat &a, const cv::Mat &b)
{
    // Each matrix is scaled by its own depth, so an 8-bit picture can be compared with a 16-bit
    // one.
    auto normalised = [](const cv::Mat &m) {
        const double scale = m.depth() == CV_8U ? 255.0 : m.depth() == CV_16U ? 65535.0 : 1.0;
        cv::Mat f;
        m.convertTo(f, CV_32F, 1.0 / scale);
        return f;
    };
    // A wrong shape counts as the full difference, which fails a small tolerance instead of
    // throwing.
    if (a.size() != b.size() || a.channels() != b.channels())
        return 1.0;
    const cv::Scalar mean = cv::mean(cv::abs(normalised(a) - normalised(b)));
    double sum = 0;
    for (int c = 0; c < a.channels(); ++c)
        sum += mean[c];
    return sum / a.channels();
}

inline bool waitForSignal(QSignalSpy &spy, int count = 1, int timeoutMs = 60000)
{
    // The timeout starts anew for each wait, so it limits the gap between signals, not the total.
    // Signals already recorded count.
    while (spy.count() < count) {
        if (!spy.wait(timeoutMs))
            return false;
    }
    return true;
}

} // namespace picfiletest
