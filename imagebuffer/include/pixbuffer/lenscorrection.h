#pragma once

#include <pixbuffer/pixbuffer_export.h>

#include <metadata/vexiftoolmetadata.h>

#include <QRect>
#include <QSize>

#include <lensfun/lensfun.h>

#include <opencv2/core.hpp>

#include <memory>

// Geometric lens correction of one image (distortion, colour fringes, scale) from the camera and
// lens named in its metadata. The three coordinate maps (one per colour channel) are built once at
// construction; all later operations only read the instance and may run on several threads at once.
class PIXBUFFER_EXPORT LensCorrection
{
public:
    LensCorrection(const VMetadata &metadata, const QSize &size);
    ~LensCorrection();

    LensCorrection(const LensCorrection &) = delete;
    LensCorrection &operator=(const LensCorrection &) = delete;

    void loadLensData();
    void generateLensCorrectionMaps();
    std::unique_ptr<lfModifier> getMod(const lfCamera *camera, const lfLens *lens) const;

    // Corrects mat (the whole image, or the region in coordinates relative to origin's top-left) and
    // cuts it to the part that holds image content.
    void apply(cv::Mat &mat, const QSize &size, const QRect &region, const QRect &origin) const;
    void applyCorrection(const lfCamera *camera, const lfLens *lens, cv::Mat &mat, const QSize &size,
                         const QRect &region) const;
    // The part of the uncorrected image (at least 512 x 512 where the image allows) that a
    // correction of the region reads.
    QRect fillRoi(const QRect &region, const QSize &size, const QRect &origin) const;
    QRect findFillRoi(const lfCamera *camera, const lfLens *lens, const QSize &size, const QRect &region) const;

    bool initialized() const;

    // Loads the lens database, once for the process; a call while another thread loads it waits.
    static void createDatabase();

private:
    bool correct(const lfCamera *camera, const lfLens *lens, cv::Mat &mat, const QSize &size,
                 const QRect &region) const;

    VExifToolMetadata m_metadata;
    QSize m_imageSize;
    QRect m_cropRoi;
    const lfCamera **m_cameras = nullptr;
    const lfLens **m_lenses = nullptr;
    bool m_initialized = false;
    cv::Mat m_redMap;
    cv::Mat m_greenMap;
    cv::Mat m_blueMap;

    static std::unique_ptr<lfDatabase> s_lensfunDatabase;
};
