#pragma once

#include <bayerline/bayerline_export.h>

#include <libraw/libraw_types.h>

#include <array>
#include <cstdint>

class VMetadata;

// The camera data of one frame decoded by LibRaw, copied out of its libraw_data_t record so that
// nothing points into LibRaw's memory. Arrays are row-major as in LibRaw; per-colour arrays are
// indexed by LibRaw's colour index (the position of a letter in `cdesc`).
struct BAYERLINE_EXPORT VLibbayerline
{
    struct DngColor
    {
        uint16_t illuminant = 0;
        float colormatrix[4][3] = {};
        float forwardmatrix[3][4] = {};
    };

    // A null record gives an invalid frame; the metadata only tells a linear DNG from a mosaic one.
    VLibbayerline(const libraw_data_t *raw, const VMetadata &metadata);

    bool isValid() const;
    // A DNG whose pixels are already demosaiced (PhotometricInterpretation LinearRaw).
    bool isLinearDng() const;
    // All three non-zero and not all exactly 1.0 (a NaN counts as usable).
    bool validWhiteBalance(float a, float b, float c) const;
    // The as-shot white point as factors relative to green (red, green, blue).
    std::array<float, 3> neutral() const;

    uint32_t cblack[4] = {};
    uint32_t black = 0;
    uint32_t maximum = 0;
    float cam_mul[4] = {};
    float cam_xyz[4][3] = {};
    float rgb_cam[3][4] = {};
    DngColor dng_color[2];
    float analogbalance[4] = {};
    uint32_t dng_version = 0;
    bool linearRaw = false;
    uint32_t filters = 0;
    char cdesc[5] = {};
    char xtrans[6][6] = {};
    bool valid = false;
    // The camera's daylight multipliers (LibRaw's pre_mul), the last resort for the white balance.
    float pre_mul[4] = {};
};
