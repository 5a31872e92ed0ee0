// Synthetic float RGB test scenes shared by the image-processing tests.
#pragma once

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// A clean float RGB scene with flat areas, gradients and hard edges.
inline cv::Mat cleanScene(int width = 320, int height = 240)
{
    cv::Mat img(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            img.at<cv::Vec3f>(y, x) = cv::Vec3f(0.2f + 0.5f * x / width, 0.3f + 0.4f * y / height, 0.5f);
    }
    cv::rectangle(img, cv::Rect(width / 8, height / 6, width / 3, height / 3), cv::Scalar(0.9, 0.85, 0.8), cv::FILLED);
    cv::circle(img, cv::Point(width * 2 / 3, height * 2 / 3), height / 5, cv::Scalar(0.1, 0.15, 0.3), cv::FILLED);
    cv::line(img, cv::Point(0, height - 20), cv::Point(width, height / 2), cv::Scalar(0.05, 0.05, 0.05), 2);
    return img;
}

inline cv::Mat withNoise(const cv::Mat &clean, double sigma8bit, int seed = 7)
{
    cv::Mat noise(clean.size(), clean.type());
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma8bit / 255.0);
    cv::Mat noisy = clean + noise;
    cv::max(noisy, 0.0, noisy);
    cv::min(noisy, 1.0, noisy);
    return noisy;
}

inline double rmse(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_L2) / std::sqrt(double(a.total() * a.channels()));
}

// Variance of the Laplacian of the grey image: how much fine detail an RGB matrix holds. Compare
// matrices of one depth only.
inline double laplacianVariance(const cv::Mat &rgb)
{
    cv::Mat grey, lap;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_32F);
    cv::Laplacian(grey, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}
