#include <bayerline/vlibbayerline.h>

#include "bayerlinelog.h"

#include <metadata/vmetadata.h>

#include <cstring>

namespace {

constexpr int kPhotometricLinearRaw = 34892;

template<typename T, size_t N>
void copyArray(T (&to)[N], const T (&from)[N])
{
    std::memcpy(to, from, sizeof(to));
}

} // namespace

VLibbayerline::VLibbayerline(const libraw_data_t *raw, const VMetadata &metadata)
{
    if (!raw)
        return;
    const libraw_colordata_t &color = raw->color;
    for (int i = 0; i < 2; ++i) {
        dng_color[i].illuminant = color.dng_color[i].illuminant;
        copyArray(dng_color[i].colormatrix, color.dng_color[i].colormatrix);
        copyArray(dng_color[i].forwardmatrix, color.dng_color[i].forwardmatrix);
    }
    copyArray(cam_mul, color.cam_mul);
    copyArray(pre_mul, color.pre_mul);
    copyArray(cam_xyz, color.cam_xyz);
    copyArray(rgb_cam, color.rgb_cam);
    filters = raw->idata.filters;
    dng_version = raw->idata.dng_version;

    const QString photometric = QStringLiteral("EXIF:PhotometricInterpretation");
    if (metadata.hasKey(photometric)) {
        linearRaw = metadata.getKey(photometric).toInt() == kPhotometricLinearRaw;
    } else {
        qCWarning(lcBayerline) << "Missing Photometric Interpretation in metadata. Defaulting to false for Linear RAW.";
        linearRaw = false;
    }

    std::memcpy(cdesc, raw->idata.cdesc, sizeof(cdesc));
    copyArray(xtrans, raw->idata.xtrans);
    if (isLinearDng()) {
        const libraw_dng_levels_t &levels = color.dng_levels;
        std::memcpy(cblack, levels.dng_cblack, sizeof(cblack));
        black = levels.dng_black;
        maximum = levels.dng_whitelevel[0];
        copyArray(analogbalance, levels.analogbalance);
    } else {
        std::memcpy(cblack, color.cblack, sizeof(cblack));
        black = color.black;
        maximum = color.maximum;
    }
    valid = true;
}

bool VLibbayerline::isValid() const
{
    return valid;
}

bool VLibbayerline::isLinearDng() const
{
    return dng_version != 0 && linearRaw;
}

bool VLibbayerline::validWhiteBalance(float a, float b, float c) const
{
    const bool nonZero = a != 0.0f && b != 0.0f && c != 0.0f;
    const bool allOne = a == 1.0f && b == 1.0f && c == 1.0f;
    return nonZero && !allOne;
}

std::array<float, 3> VLibbayerline::neutral() const
{
    if (validWhiteBalance(cam_mul[0], cam_mul[1], cam_mul[2]))
        return {cam_mul[1] / cam_mul[0], 1.0f, cam_mul[1] / cam_mul[2]};
    if (validWhiteBalance(analogbalance[0], analogbalance[1], analogbalance[2]))
        return {1.0f / analogbalance[0], 1.0f / analogbalance[1], 1.0f / analogbalance[2]};
    qCCritical(lcBayerline) << "Invalid cam_mul and analog_balance. Saved DNG may have color cast."
                            << "cam_mul" << cam_mul[0] << cam_mul[1] << cam_mul[2] << cam_mul[3]
                            << "analogBalance" << analogbalance[0] << analogbalance[1]
                            << analogbalance[2] << analogbalance[3];
    return {1.0f, 1.0f, 1.0f};
}
