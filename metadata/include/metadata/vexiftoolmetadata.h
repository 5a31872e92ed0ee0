#pragma once

#include <metadata/vmetadata.h>

// Answers every query of VMetadata from the tags that the ExifTool bridge stores, by fixed
// tag-priority rules.
class METADATA_EXPORT VExifToolMetadata : public VMetadata
{
public:
    explicit VExifToolMetadata(QMap<QString, QVariant> metadata);
    // Shares the map of any other metadata object and answers by these rules.
    VExifToolMetadata(const VMetadata &other);
    VExifToolMetadata(const VExifToolMetadata &other) = default;
    VExifToolMetadata &operator=(const VExifToolMetadata &other) = default;
    ~VExifToolMetadata() = default;

    QString uniqueCameraModel() const override;
    QPoint cropOrigin() const override;
    QSize cropSize() const override;
    bool hasUserCrop() const override;
    QPointF userCropOrigin() const override;
    QSizeF userCropSize() const override;
    int orientation() const override;
    int iso() const override;
    int imageWidth() const override;
    int imageHeight() const override;
    QString make() const override;
    QString model() const override;
    QVariant baselineExposure() const override;
    QString lensMake() const override;
    QString lensModel() const override;
    float focalLength() const override;
    float aperture() const override;
    int bitDepth() const override;
    VColorSpace colorSpace() const override;
    bool isGrayscale() const override;

    // Whether a tag names the orientation, whatever its value (orientation() is 0 without one).
    bool hasOrientation() const;
    // The speed the engine works with: the first of EXIF:ISO, ISO, EXIF:ISOSpeedRatings,
    // MakerNotes:ISO and Composite:ISO whose first value is a positive number; 0 without one.
    double isoSpeed() const;

    VColorSpace colorSpaceEmbedded() const;
    // make and model are expected in lower case.
    VColorSpace colorFromMakernotes(const QString &make, const QString &model, int value) const;
    VColorSpace colorSpaceFromDescription() const;
};
