#pragma once

#include <picfile/picfile_export.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// Decodes image files with metadata the caller has already read; meant to live on a thread of
// the caller's. Each loadImage answers with imageLoaded (a map with "image") or error; each
// loadPreview with previewLoaded when the file has a reduced copy that decodes far quicker (a large
// JPEG, a RAW file's embedded preview), with nothing otherwise.
class PICFILE_EXPORT VImageReaderWorker : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit VImageReaderWorker(QObject *parent = nullptr);

public slots:
    // options: {"applyCameraProfile": bool, "region": QRect}. With a region (pixels of the upright
    // image) the answer's "image" holds only that region; a RAW file develops only what it needs.
    void loadImage(const QString &filePath, const QVariantMap &metadata, const QVariantMap &options);
    void loadPreview(const QString &filePath);

signals:
    void imageLoaded(const QVariantMap &imageData);
    // The reduced, upright copy as an image handle.
    void previewLoaded(const QString &filePath, const QVariant &image);
    void error(const QString &message);
    void statusChanged(const QString &status);
};
