#pragma once

#include <pixkit/pixkit_export.h>

#include <pixbuffer/imagedata.h>

#include <QCache>
#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QVariant>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

// Image-file helpers for the interface and the application: supported and RAW formats, export
// extensions, path conversions and header-only image sizes with a per-instance cache.
class PIXKIT_EXPORT VImageUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    // One cache entry: the oriented size and what identified the file when it was read: its
    // metadata-change time, its byte size and its file-system identity (inode, 0 where unknown).
    struct VSizeInfo
    {
        QSize size;
        QDateTime time;
        qint64 bytes = -1;
        quint64 fileId = 0;
    };

    explicit VImageUtils(QObject *parent = nullptr);
    ~VImageUtils() override;

    Q_INVOKABLE QString urlToString(const QUrl &url) const;
    Q_INVOKABLE QUrl stringToUrl(const QString &string) const;
    Q_INVOKABLE QString getFilename(const QString &filePath) const;
    Q_INVOKABLE QString getBaseName(const QString &filePath) const;
    Q_INVOKABLE QString getPath(const QString &filePath) const;
    Q_INVOKABLE QString getExtension(const QString &filePath) const;
    Q_INVOKABLE static bool isRawFile(const QString &filePath);
    Q_INVOKABLE static QStringList supportedFileFormats();
    Q_INVOKABLE static QStringList nonRawFileFormats();
    Q_INVOKABLE static QStringList rawFileFormats();
    Q_INVOKABLE static QString getExportExtension(const QString &originalExtension,
                                                  const QString &outputExtension);
    Q_INVOKABLE static QString getExportExtension(const QString &originalExtension);
    // `base` shortened at its end by whole characters (a letter keeps its combining marks) until
    // base + rest, the other parts of a file name, fits the file system's limit on the bytes of
    // one name. One character is always kept.
    Q_INVOKABLE static QString baseFitting(const QString &base, const QString &rest);

    // Pixel size of an image file in its displayed orientation, read from the header only;
    // width and height -1 when the file cannot be read as an image.
    Q_INVOKABLE QSize imageSize(const QString &path);
    // A null record, shown by the preview views when there is no valid result.
    Q_INVOKABLE std::shared_ptr<ImageData> blankImage();
    // Whether the variant holds any value (a null record counts).
    Q_INVOKABLE bool isValidVariant(const QVariant &variant);
    // Whether the variant holds a record without pixels: the blank image or an empty record. A
    // value of another type is no record, so not a blank one.
    Q_INVOKABLE bool isBlankImage(const QVariant &variant);
    // Record sizes; width and height -1 for a null record.
    Q_INVOKABLE QSize imageSize(const std::shared_ptr<ImageData> &image);
    Q_INVOKABLE QSize fullImageSize(const std::shared_ptr<ImageData> &image);
    Q_INVOKABLE bool isEmpty(const std::shared_ptr<ImageData> &image);
    // Empty when width or height is at most 0; NaN alone does not make it empty.
    Q_INVOKABLE bool isEmpty(const QRectF &rect);

private:
    friend struct VImageUtilsProbe; // tests look into the cache

    // Keyed by the absolute local file path.
    QCache<QString, VSizeInfo> m_sizeCache;
    int m_headerReads = 0;
};
