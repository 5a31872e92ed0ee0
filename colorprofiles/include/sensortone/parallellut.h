#pragma once

#include <sensortone/sensortone_export.h>

#include <opencv2/core/utility.hpp>

#include <vector>

class CameraProfile;
class HSVData;

// The per-row body of CameraProfile::apply: baseline exposure, look table and tone curve for
// the pixels of a stripe of rows.
class SENSORTONE_EXPORT ParallelLUT : public cv::ParallelLoopBody
{
public:
    ParallelLUT(cv::Mat *mat, const CameraProfile *profile);
    ~ParallelLUT() override;

    void operator()(const cv::Range &rows) const override;
    // The exposure applied to a value on the 0 to 1 scale taken as a 2.2 gamma encoding.
    float applyBLE(float value, float ble) const;
    // r, g, b in 0 to 1 looked up in the table; the results are on the 0 to 65535 scale.
    void applyLUTRGB(const HSVData &table, float &r, float &g, float &b) const;

private:
    cv::Mat *mat;
    const CameraProfile *profile;
    bool hasAlpha;
    // Every 16-bit level on the 0 to 1 scale with the baseline exposure applied, built once per
    // image, as the exposure depends only on the level.
    std::vector<float> exposed;
};
