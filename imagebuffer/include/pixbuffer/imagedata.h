#pragma once

#include <pixbuffer/pixbuffer_export.h>
#include <pixbuffer/vgeometry.h>

#include <metadata/vcolorspace.h>

#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>

// The image record: a colour matrix (R, G, B), an optional alpha plane, the boundary (the part of the
// matrix that holds the image, matrix coordinates), an optional crop inside the boundary and the colour
// space of the pixels. Records travel as std::shared_ptr<ImageData>; regions are views, never copies.
class PIXBUFFER_EXPORT ImageData
{
public:
    ImageData();
    ImageData(int width, int height, int type);
    // Shares both matrices. A four-channel colour matrix is split: its fourth plane becomes the alpha
    // plane (a copy, replacing alpha) and the first three planes the colour matrix.
    explicit ImageData(const cv::Mat &mat, const cv::Mat &alpha = cv::Mat());
    ~ImageData();

    ImageData(const ImageData &) = default;
    ImageData &operator=(const ImageData &) = default;

    // Filling by a reader.
    void reserve(int width, int height, int type);
    void cloneFrom(const cv::Mat &m);
    uchar *ptr();
    void readFinished();
    void splitAlpha(const cv::Mat &source, cv::Mat &colour, cv::Mat &alpha) const;

    // Regions.
    VRect roi() const;
    bool isRoiValid(cv::Rect rect, cv::Size size) const;
    cv::Mat mat() const;
    int width() const;
    int height() const;
    QSize size() const;
    QSize fullSize() const;
    QRectF boundaryRoi() const;
    void boundaryCrop(QRect rect);
    void crop(QRectF fractions);
    QRect crop() const;
    QRectF cropF() const;
    cv::Mat roi(const QRect &rect) const;

    // Alpha and the merged matrix.
    bool hasAlpha() const;
    cv::Mat alphaMat(const QRect &rect = QRect()) const;
    cv::Mat fullMat(bool forceAlpha = false) const;
    cv::Mat mergeRgbAlpha(const cv::Mat &rgb, const cv::Mat &alpha) const;

    bool empty() const;
    int channels() const;
    VColorSpace colorSpace() const;
    void setColorSpace(const VColorSpace &space);

    // Conversions of the whole record.
    // The value of full intensity at a pixel depth (CV_8U ... CV_64F).
    static float getConversionFactor(int depth);
    void convert(int depth);
    void cvtColor(int code);
    void rotate(int orientation);
    static void rotate(int orientation, cv::Mat &m);
    void convertToColorSpace(const VColorSpace &target);

    // 8-bit writing through OpenImageIO; the format follows the file name.
    bool imwrite(const QString &path) const;
    bool imwrite(const QString &path, cv::Mat &m) const;

private:
    cv::Mat opaqueAlpha(cv::Size size, int depth) const;

    cv::Mat m_mat;
    cv::Mat m_alpha;
    QRectF m_boundary;
    QRect m_crop;
    VColorSpace m_colorSpace;
    bool m_modified = false;
};

Q_DECLARE_METATYPE(std::shared_ptr<ImageData>)
