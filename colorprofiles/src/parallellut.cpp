/*
 * Applies a camera profile in place to rows of a 16-bit image: exposure, then the look table, then
 * the tone curve. The constructor tabulates the exposure step for all 65536 levels, so the row
 * loop only looks it up. Calls share that table read-only and write only to the rows they are
 * given, so separate calls need separate row ranges.
 */
#include <sensortone/parallellut.h>

#include <sensortone/cameraprofile.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLevels = 65536;
constexpr float kInverseGamma = 0.45454544f; // 1 / 2.2

float exposedValue(float value, double gain)
{
    // The gain acts on linear light: 0.5 decodes to about 0.218, a gain of 2 makes it 0.435, and
    // encoding returns about 0.685.
    const float linear = static_cast<float>(static_cast<double>(std::pow(value, 2.2f)) * gain);
    return std::pow(std::clamp(linear, 0.0f, 1.0f), kInverseGamma);
}

// Cut toward zero and saturated to 0 to 65535; NaN gives 0.
ushort toUshort(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<ushort>(value);
}

} // namespace

// Both pointers are dereferenced here and kept, so neither may be null and both must outlive the
// object.
ParallelLUT::ParallelLUT(cv::Mat *mat, const CameraProfile *profile)
    : mat(mat), profile(profile), hasAlpha(mat->channels() == 4), exposed(kLevels)
{
    const float ble = static_cast<float>(profile->getBaseLineExposure());
    const double gain = std::pow(2.0, static_cast<double>(ble));
    for (int level = 0; level < kLevels; ++level) {
        const float value = static_cast<float>(level / 65535.0);
        // Zero exposure bypasses the power functions, so levels keep their value without rounding
        // from them.
        exposed[level] = ble != 0.0f ? exposedValue(value, gain) : value;
    }
}

ParallelLUT::~ParallelLUT() = default;

void ParallelLUT::operator()(const cv::Range &rows) const
{
    // The stripe's own copy of the profile data (shared containers, copied only on write).
    const CameraProfileData data = profile->data();
    const HSVData &lookTable = data.lookTable;
    const ToneCurve &toneCurve = data.toneCurve;
    const bool hasLookTable = !lookTable.isEmpty();
    const bool hasToneCurve = !toneCurve.isEmpty();
    // The step passes over a fourth channel, which is left unchanged.
    const int step = hasAlpha ? 4 : 3;
    const float *exposure = exposed.data();

    for (int y = rows.start; y < rows.end; ++y) {
        ushort *pixel = mat->ptr<ushort>(y);
        for (int x = 0; x < mat->cols; ++x, pixel += step) {
            float r = exposure[pixel[0]];
            float g = exposure[pixel[1]];
            float b = exposure[pixel[2]];
            if (hasLookTable) {
                // Returns channels scaled to 65535, as the other branch does, so the tone curve
                // gets the same range either way.
                applyLUTRGB(lookTable, r, g, b);
            } else {
                r *= 65535.0f;
                g *= 65535.0f;
                b *= 65535.0f;
            }
            if (hasToneCurve)
                toneCurve.apply(r, g, b);
            pixel[0] = toUshort(r);
            pixel[1] = toUshort(g);
            pixel[2] = toUshort(b);
        }
    }
}

float ParallelLUT::applyBLE(float value, float ble) const
{
    if (ble == 0.0f)
        return value;
    return exposedValue(value, std::pow(2.0, static_cast<double>(ble)));
}

void ParallelLUT::applyLUTRGB(const HSVData &table, float &r, float &g, float &b) const
{
    float hue, sat, val;
    // Clamping keeps saturation and value within 0 to 1 for the table lookup.
    HSV::fromRgb(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f), hue, sat, val);
    table.apply(hue, sat, val);
    HSV::toRgb(hue, sat, val, r, g, b);
}
