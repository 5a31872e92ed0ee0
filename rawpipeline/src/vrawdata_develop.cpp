// Developing the mosaic: normalisation, the cell image, demosaicing and the sRGB conversions.
#include <bayerline/bufferpool.h>
#include <bayerline/vrawdata.h>

#include "bayerlinelog.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kLevels = 65536;

// Full scale of a value on the 0..1 scale as a 16-bit sample; anything not above 0 (NaN too) is 0.
inline uint16_t toSample(float unit)
{
    return unit > 0.0f ? uint16_t(std::min(unit, 1.0f) * 65535.0f) : uint16_t(0);
}

inline uint16_t saturate(float value)
{
    return value > 0.0f ? uint16_t(std::min(value, 65535.0f)) : uint16_t(0);
}

inline uint16_t encodeSrgb(float linear)
{
    float e;
    if (double(linear) <= 0.0031308)
        e = float(12.92 * linear);
    else
        e = float(1.055 * double(std::pow(linear, 0.4167f)) - 0.055);
    return toSample(e);
}

inline float decodeSrgb(float encoded)
{
    if (double(encoded) > 0.04045)
        return std::pow(float((double(encoded) + 0.055) / 1.055), 2.4f);
    return float(encoded / 12.92);
}

[[noreturn]] void failType(const char *expression, const char *function, int line)
{
    cv::error(cv::Error::StsAssert, expression, function, "bayerline/vrawdata", line);
    std::abort(); // cv::error throws
}

bool isGreen(int slot)
{
    return slot == 1 || slot == 2;
}

// OpenCV's edge-aware demosaicing code for the colours of a cell's bottom row, or -1.
int demosaicCode(int bottomLeft, int bottomRight)
{
    if (isGreen(bottomLeft) && bottomRight == 3)
        return cv::COLOR_BayerBG2RGB_EA; // RGGB
    if (bottomLeft == 0 && isGreen(bottomRight))
        return cv::COLOR_BayerGR2RGB_EA; // GBRG
    if (bottomLeft == 3 && isGreen(bottomRight))
        return cv::COLOR_BayerGB2RGB_EA; // GRBG
    if (isGreen(bottomLeft) && bottomRight == 0)
        return cv::COLOR_BayerRG2RGB_EA; // BGGR
    return -1;
}

// The cell image turned into display orientation by an EXIF orientation code.
cv::Mat oriented(const cv::Mat &cells, int orientation)
{
    cv::Mat out;
    bufferpool::use(out);
    switch (orientation) {
    case 2:
        cv::flip(cells, out, 1);
        break;
    case 3:
        cv::rotate(cells, out, cv::ROTATE_180);
        break;
    case 4:
        cv::flip(cells, out, 0);
        break;
    case 5:
        cv::transpose(cells, out);
        break;
    case 6:
        cv::rotate(cells, out, cv::ROTATE_90_CLOCKWISE);
        break;
    case 7: {
        cv::Mat mirrored;
        cv::flip(cells, mirrored, 1);
        cv::rotate(mirrored, out, cv::ROTATE_90_CLOCKWISE);
        break;
    }
    case 8:
        cv::rotate(cells, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        out = cells;
        break;
    }
    return out;
}

// Three planes of the cell image scaled up to the mosaic's size: red, mean green, blue.
cv::Mat naiveDemosaic(const cv::Mat &cells, cv::Size size)
{
    std::vector<cv::Mat> planes;
    cv::split(cells, planes);
    cv::Mat green;
    cv::addWeighted(planes[1], 0.5, planes[2], 0.5, 0.0, green);
    cv::Mat rgb;
    cv::merge(std::vector<cv::Mat>{planes[0], green, planes[3]}, rgb);
    cv::Mat out;
    cv::resize(rgb, out, size, 0, 0, cv::INTER_LINEAR);
    return out;
}

} // namespace

cv::Mat VRawData::bayer2rgb(const cv::Mat &mosaic)
{
    const cv::Size even(mosaic.cols & ~1, mosaic.rows & ~1);
    if (mosaic.empty() || even.empty()) {
        qCInfo(lcBayerline) << "Empty bayer data in the raw pipeline";
        return {};
    }
    if (mosaic.type() != CV_16UC1) {
        qCWarning(lcBayerline) << "The mosaic must have 16-bit samples in one channel, not type"
                               << cv::typeToString(mosaic.type()).c_str();
        return {};
    }
    cv::Mat view = mosaic(cv::Rect(cv::Point(0, 0), even));
    cv::Mat cells;
    bufferpool::use(cells);
    cells.create(even.height / 2, even.width / 2, CV_16UC4);
    // Channels no position fills stay zero; zeroing is left to the rows' tasks.
    bool everyChannel = true;
    for (int channel = 0; channel < 4; ++channel)
        everyChannel = everyChannel && std::count(cfaSlot, cfaSlot + 4, channel) == 1;

    // Every normalised sample depends only on its position and value: one table per position.
    std::vector<uint16_t> table(4 * kLevels);
    for (int p = 0; p < 4; ++p) {
        const float range = whiteLevel[p] - blackLevel[p];
        uint16_t *row = table.data() + p * kLevels;
        for (int v = 0; v < kLevels; ++v)
            row[v] = toSample((float(v) - blackLevel[p]) / range * whiteBalanceCfa[p]);
    }

    qCInfo(lcBayerline) << "raw_pipeline: Start mosaicing";
    const std::array<int, 4> slot = {cfaSlot[0], cfaSlot[1], cfaSlot[2], cfaSlot[3]};
    cv::parallel_for_(cv::Range(0, cells.rows), [&](const cv::Range &rows) {
        const uint16_t *t0 = table.data();
        const uint16_t *t1 = t0 + kLevels;
        const uint16_t *t2 = t1 + kLevels;
        const uint16_t *t3 = t2 + kLevels;
        for (int y = rows.start; y < rows.end; ++y) {
            uint16_t *top = view.ptr<uint16_t>(2 * y);
            uint16_t *bottom = view.ptr<uint16_t>(2 * y + 1);
            uint16_t *cell = cells.ptr<uint16_t>(y);
            if (!everyChannel)
                std::fill(cell, cell + 4 * cells.cols, uint16_t(0));
            for (int x = 0; x < cells.cols; ++x, cell += 4) {
                const uint16_t q0 = t0[top[2 * x]];
                const uint16_t q1 = t1[top[2 * x + 1]];
                const uint16_t q2 = t2[bottom[2 * x]];
                const uint16_t q3 = t3[bottom[2 * x + 1]];
                top[2 * x] = q0;
                top[2 * x + 1] = q1;
                bottom[2 * x] = q2;
                bottom[2 * x + 1] = q3;
                cell[slot[0]] = q0;
                cell[slot[1]] = q1;
                cell[slot[2]] = q2;
                cell[slot[3]] = q3;
            }
        }
    });
    bayer = oriented(cells, orientation);

    qCInfo(lcBayerline) << "raw_pipeline: Start demosaicing";
    cv::Mat rgb;
    bufferpool::use(rgb);
    const int code = demosaicCode(cfaSlot[2], cfaSlot[3]);
    if (code >= 0) {
        if (!view.isContinuous()) { // the edge-aware demosaicing reads the rows without their step
            cv::Mat continuous;
            bufferpool::use(continuous);
            view.copyTo(continuous);
            view = continuous;
        }
        cv::demosaicing(view, rgb, code);
    } else {
        qCWarning(lcBayerline) << "Naive demosaicing, should not be here";
        rgb = naiveDemosaic(cells, even);
    }

    qCInfo(lcBayerline) << "raw:pipeline: Start color correction";
    convertColor_raw2srgb(rgb);
    return rgb;
}

void VRawData::convertColor_raw2srgb(cv::Mat &demosaic) const
{
    if (demosaic.type() != CV_16UC3)
        failType("demosaic.type() == CV_16UC3", "convertColor_raw2srgb", 340);
    float m[9];
    std::copy(camera2sRGB.ptr<float>(0), camera2sRGB.ptr<float>(0) + 9, m);
    cv::parallel_for_(cv::Range(0, demosaic.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uint16_t *px = demosaic.ptr<uint16_t>(y);
            for (int x = 0; x < demosaic.cols; ++x, px += 3) {
                const float c0 = px[0], c1 = px[1], c2 = px[2];
                for (int r = 0; r < 3; ++r)
                    px[r] = encodeSrgb((m[3 * r] * c0 + m[3 * r + 1] * c1 + m[3 * r + 2] * c2) / 65535.0f);
            }
        }
    });
}

cv::Mat VRawData::convertColor_srgb2raw(const cv::Mat &srgbImage) const
{
    if (srgbImage.type() != CV_16UC3)
        failType("srgbImage.type() == CV_16UC3", "convertColor_srgb2raw", 358);
    cv::Mat inverse;
    if (!cv::invert(camera2sRGB, inverse, cv::DECOMP_LU))
        qCWarning(lcBayerline) << "The camera-to-sRGB matrix cannot be inverted";
    float n[9];
    std::copy(inverse.ptr<float>(0), inverse.ptr<float>(0) + 9, n);

    // Linear values of the 16-bit codes, quantised to 16 bits.
    std::vector<float> linear(kLevels);
    for (int s = 0; s < kLevels; ++s) {
        const float l = decodeSrgb(float(s / 65535.0));
        linear[s] = l < 0.0f ? 0.0f : std::trunc(std::min(l, 1.0f) * 65535.0f);
    }

    cv::Mat out(srgbImage.size(), srgbImage.type());
    cv::parallel_for_(cv::Range(0, srgbImage.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uint16_t *in = srgbImage.ptr<uint16_t>(y);
            uint16_t *px = out.ptr<uint16_t>(y);
            for (int x = 0; x < srgbImage.cols; ++x, in += 3, px += 3) {
                const float l0 = linear[in[0]], l1 = linear[in[1]], l2 = linear[in[2]];
                for (int r = 0; r < 3; ++r)
                    px[r] = saturate(n[3 * r] * l0 + n[3 * r + 1] * l1 + n[3 * r + 2] * l2);
            }
        }
    });
    return out;
}

cv::Mat VRawData::undoWhiteBalance(const cv::Mat &image) const
{
    if (image.type() != CV_16UC3) {
        qCWarning(lcBayerline) << "White balance can only be taken out of 16-bit RGB, not type"
                               << cv::typeToString(image.type()).c_str();
        return {};
    }
    const std::array<float, 3> k = record.neutral();
    const auto inRange = [](float f) { return f > 0.0f && f < 10000.0f; };
    if (!inRange(k[0]) || !inRange(k[2]))
        return image;

    std::vector<uint16_t> red(kLevels), blue(kLevels);
    for (int s = 0; s < kLevels; ++s) {
        red[s] = saturate(float(s) * k[0]);
        blue[s] = saturate(float(s) * k[2]);
    }
    cv::Mat out = image.clone();
    cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uint16_t *px = out.ptr<uint16_t>(y);
            for (int x = 0; x < out.cols; ++x, px += 3) {
                px[0] = red[px[0]];
                px[2] = blue[px[2]];
            }
        }
    });
    return out;
}
