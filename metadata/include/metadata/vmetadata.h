#pragma once

#include <metadata/metadata_export.h>
#include <metadata/vcolorspace.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

// Typed questions about one image, answered from its metadata map ("Group:Tag" -> unconverted value).
// The object is immutable; copies share the map data. There is deliberately no virtual destructor:
// an object is destroyed only as its concrete type, never through a base pointer (the destructor is
// protected so the compiler enforces that).
class METADATA_EXPORT VMetadata
{
public:
    virtual QString uniqueCameraModel() const = 0;
    virtual QPoint cropOrigin() const = 0;
    virtual QSize cropSize() const = 0;
    virtual bool hasUserCrop() const = 0;
    virtual QPointF userCropOrigin() const = 0;
    virtual QSizeF userCropSize() const = 0;
    virtual int orientation() const = 0;
    virtual int iso() const = 0;
    virtual QSize imageSize() const;
    virtual int imageWidth() const = 0;
    virtual int imageHeight() const = 0;
    virtual QString make() const = 0;
    virtual QString model() const = 0;
    virtual QVariant baselineExposure() const = 0;
    virtual QString lensMake() const = 0;
    virtual QString lensModel() const = 0;
    virtual float focalLength() const = 0;
    virtual float aperture() const = 0;
    virtual int bitDepth() const = 0;
    virtual VColorSpace colorSpace() const = 0;
    virtual bool isGrayscale() const = 0;
    virtual bool hasKey(const QString &key) const;
    virtual QVariant getKey(const QString &key) const;

    const QMap<QString, QVariant> &metadata() const;
    // Numbers of a text split at every single space; parts that are not 32-bit integers give 0.
    QList<int> toIntList(const QString &text) const;
    // Decodes "base64:<data>": the first seven bytes are dropped unchecked, the rest is Base64.
    QByteArray base64Decode(const QByteArray &data) const;

protected:
    explicit VMetadata(QMap<QString, QVariant> metadata);
    VMetadata(const VMetadata &) = default;
    VMetadata &operator=(const VMetadata &) = default;
    ~VMetadata() = default;

private:
    QMap<QString, QVariant> m_metadata;
};
