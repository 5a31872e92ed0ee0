#pragma once

#include <sensortone/cameraprofiledata.h>
#include <sensortone/sensortone_export.h>

#include <QCache>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <opencv2/core/mat.hpp>

class VMetadata;

// A camera's profile as the RAW pipeline applies it: the profile data from the collection
// (":/profiles/<name>.gz") plus the baseline exposure chosen for one image. A value type; the
// setters change only this copy.
class SENSORTONE_EXPORT CameraProfile
{
public:
    CameraProfile();
    // Loads the collection's profile of the image's camera.
    explicit CameraProfile(const VMetadata &metadata);

    // Replaces the profile data with the one at path, read once per process through the profile
    // cache; the baseline exposure is kept.
    bool load(const QString &path);
    bool isValid() const;
    const CameraProfileData &data() const;

    double getBaseLineExposure() const;
    void setBaseLineExposure(float ev);
    // The table's exposure for the ISO speed: the only entry, the exact one, or the nearest.
    void loadBaseLineExposure(int iso);

    void setColorMatrix1(QList<impl::RationalValue<int>> matrix);
    void setColorMatrix2(QList<impl::RationalValue<int>> matrix);
    void setForwardMatrix1(QList<impl::RationalValue<int>> matrix);
    void setForwardMatrix2(QList<impl::RationalValue<int>> matrix);
    void setCalibrationIlluminant1(unsigned short code);
    void setCalibrationIlluminant2(unsigned short code);

    // Baseline exposure, look table and tone curve applied in place to a 16-bit image of one,
    // three or four channels (the fourth is kept). False, image unchanged, for anything else or
    // an invalid profile; true for a single channel, which is left alone.
    bool apply(cv::Mat &image) const;
    // A hue/saturation map applied to three planes of size.width() * size.height() floats on the
    // 0 to 65535 scale.
    void applyHueSatMap(float *red, float *green, float *blue, QSize size, const HSVData &map) const;

private:
    CameraProfileData m_data;
    double baseLineExposure = 0.0;
};

// Profiles read in this process, keyed by path, at most 100; guarded by g_profileCacheMutex,
// which a load holds from lookup to insertion.
SENSORTONE_EXPORT extern QCache<QString, CameraProfileData> g_profileCache;
SENSORTONE_EXPORT extern QMutex g_profileCacheMutex;
