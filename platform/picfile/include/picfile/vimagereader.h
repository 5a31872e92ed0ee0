#pragma once

#include <picfile/picfile_export.h>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Reads one image file at a time on a worker thread. A completed read, failed or not, replaces
// `imagedata` with a new map (its own "uid") and emits imagedataChanged. A failed read gives a map
// without "image" and sets `error`. `cropRect` (fractions of the image; empty for the whole image)
// applies to the current file's image: a change gives a new map with a new "uid" and a new record
// over the same pixels, and emits imagedataChanged; a record once handed out never changes.
// Before a read completes, a large JPEG or a RAW file with an embedded preview gives `preview`: a
// reduced, upright copy (an image handle) to show fitted while the read goes on. It stays until the
// next read or clear and goes with a failed read; without one `preview` is invalid (undefined in QML).
// The copy is only made while previewChanged has a receiver, and is made beside the whole read.
// With `handsOnEarly`, a whole RAW frame is handed on developed from LibRaw's values while its
// metadata is still being read, its "metadata" holding those values; every read that gave an image
// is then followed by metadataSettled.
class PICFILE_EXPORT VImageReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filepath READ filepath WRITE setFilepath NOTIFY filepathChanged)
    Q_PROPERTY(QVariantMap imagedata READ imagedata NOTIFY imagedataChanged)
    Q_PROPERTY(QVariant preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool applyCameraProfile READ applyCameraProfile WRITE setApplyCameraProfile NOTIFY applyCameraProfileChanged)
    Q_PROPERTY(bool applyLensCorrection READ applyLensCorrection WRITE setApplyLensCorrection NOTIFY applyLensCorrectionChanged)
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)

public:
    // When the metadata bridge's interpreter starts: at once, so that it is ready by the first read,
    // or with the first read, for an owner that may read nothing.
    enum class BridgeStart { Now, FirstRead };

    explicit VImageReader(QObject *parent = nullptr);
    explicit VImageReader(BridgeStart start, QObject *parent = nullptr);
    // Reads each file's metadata through source (called on a thread of the reader's) instead of
    // the metadata bridge.
    using MetadataSource = std::function<QVariantMap(const QString &path)>;
    explicit VImageReader(MetadataSource source, QObject *parent = nullptr);
    ~VImageReader() override;

    QString filepath() const;
    void setFilepath(const QString &path);
    QVariantMap imagedata() const;
    QVariant preview() const;
    bool loading() const;
    QString status() const;
    QString error() const;
    bool applyCameraProfile() const;
    void setApplyCameraProfile(bool apply);
    bool applyLensCorrection() const;
    void setApplyLensCorrection(bool apply);
    QRectF cropRect() const;
    void setCropRect(const QRectF &rect);
    bool handsOnEarly() const;
    void setHandsOnEarly(bool early);

    // Starts decoding a raster photo that a reader is soon to be asked for (the window's first),
    // so that its read finds the pixels ready; a read of another file first lets go of them.
    static void readAhead(const QString &path);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void clear();

signals:
    void filepathChanged();
    void imagedataChanged();
    void previewChanged();
    void loadingChanged();
    void statusChanged();
    void errorChanged();
    void applyCameraProfileChanged();
    void applyLensCorrectionChanged();
    void cropRectChanged(const QRectF &rect);
    // The map read as `uid` once its metadata is known: the same "uid" and image with the metadata
    // in place, or a new map (new "uid", without "image" should developing again fail) when the
    // metadata changes the image or its ISO speed.
    void metadataSettled(const QString &uid, const QVariantMap &imagedata);

private:
    void startRead();
    void finishRead(quint64 generation, const QVariantMap &map, const QString &error);
    void finishSettle(quint64 generation, const QString &uid, const QVariantMap &map);
    void setPreview(const QVariant &preview);
    void setLoading(bool loading);
    void setStatus(const QString &status);
    void setError(const QString &error);
    void applyCrop();

    struct Worker;
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    QString m_filepath;
    QVariantMap m_imagedata;
    QVariant m_preview;
    bool m_loading = false;
    QString m_status;
    QString m_error;
    bool m_applyCameraProfile = false;
    bool m_applyLensCorrection = false;
    bool m_handsOnEarly = false;
    QRectF m_cropRect;
};
