#pragma once

#include <pixkit/pixkit_export.h>

#include <QCache>
#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Image-file helpers for the interface and the application: supported and RAW formats, export
// extensions, path conversions and header-only image sizes with a per-instance cache.
class PIXKIT_EXPORT VImageUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    // One cache entry: the oriented size and the file's metadata-change time when it was read.
    struct VSizeInfo
    {
        QSize size;
        QDateTime time;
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

    // Pixel size of an image file in its displayed orientation, read from the header only;
    // width and height -1 when the file cannot be read as an image.
    Q_INVOKABLE QSize imageSize(const QString &path);

private:
    friend struct VImageUtilsProbe; // tests look into the cache

    // Keyed by the absolute local file path.
    QCache<QString, VSizeInfo> m_sizeCache;
    int m_headerReads = 0;
};
