// The camera's colour profile for a frame.
#include <bayerline/vrawdata.h>

#include "bayerlinelog.h"

#include <metadata/vmetadata.h>

#include <cmath>
#include <limits>

namespace {

using Rational = impl::RationalValue<int>;

// Ten-thousandths of a matrix entry, truncated; entries beyond the int range saturate.
int tenThousandths(float value)
{
    const float scaled = value * 10000.0f;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (scaled < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(scaled);
}

// The first three columns of the first three rows, row by row.
template<size_t Rows, size_t Columns>
QList<Rational> rationals(const float (&matrix)[Rows][Columns])
{
    QList<Rational> out;
    out.reserve(9);
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            out.append({tenThousandths(matrix[r][c]), 10000});
    return out;
}

} // namespace

CameraProfile VRawData::getCameraProfile(const VMetadata &metadata) const
{
    CameraProfile profile;
    const QString model = metadata.uniqueCameraModel();
    if (!model.isEmpty() && profile.load(QStringLiteral(":/profiles/") + model + QStringLiteral(".gz")))
        qCInfo(lcBayerline) << "Loaded camera profile:" << model;
    else
        qCWarning(lcBayerline) << "Could not load camera profile:" << model;

    if (record.isLinearDng()) {
        qCInfo(lcBayerline) << "Using native DNG information instead of camera profile defaults";
        const VLibbayerline::DngColor &first = record.dng_color[0];
        const VLibbayerline::DngColor &second = record.dng_color[1];
        profile.setColorMatrix1(rationals(first.colormatrix));
        profile.setColorMatrix2(rationals(second.colormatrix));
        profile.setForwardMatrix1(rationals(first.forwardmatrix));
        profile.setForwardMatrix2(rationals(second.forwardmatrix));
        profile.setCalibrationIlluminant1(first.illuminant);
        profile.setCalibrationIlluminant2(second.illuminant);
    }
    return profile;
}

bool VRawData::applyCameraProfile(cv::Mat &image, const VMetadata &metadata) const
{
    CameraProfile profile = getCameraProfile(metadata);
    if (!profile.isValid())
        return false;
    // A stated exposure that is not a finite number ("inf" for x/0, "undef" for 0/0) counts as none.
    bool stated = false;
    const float exposure = metadata.baselineExposure().toFloat(&stated);
    if (stated && std::isfinite(exposure))
        profile.setBaseLineExposure(exposure);
    else
        profile.loadBaseLineExposure(metadata.iso());
    qCInfo(lcBayerline) << "Applying camera profile";
    return profile.apply(image);
}
