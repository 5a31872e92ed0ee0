#pragma once

#include <integrations/integrations_export.h>
#include <integrations/plugindata.h>

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class QApplication;
class VIntercom;

// The one way from the shell and the interface to the host integrations: picks the bridge from the
// argument list, runs it on a worker thread and relays its signals.
class INTEGRATIONS_EXPORT VIntegrations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPluginMode READ isPluginMode NOTIFY isPluginModeChanged)
    Q_PROPERTY(PluginType pluginType READ pluginType NOTIFY pluginTypeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingError READ loadingError NOTIFY loadingErrorChanged)
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString mergableInstanceKey READ mergableInstanceKey CONSTANT)
    Q_PROPERTY(QString pluginDisplayName READ pluginDisplayName CONSTANT)
    Q_PROPERTY(bool resizingSupported READ resizingSupported CONSTANT)
    Q_PROPERTY(bool isSilent READ isSilent CONSTANT)
    Q_PROPERTY(QString currentImage READ currentImage WRITE setCurrentImage)
    Q_PROPERTY(QVariantMap imagedata READ imagedata NOTIFY imagedataChanged)
    // A reduced copy of the current image (an image handle) for showing while it loads; invalid
    // when it has none.
    Q_PROPERTY(QVariant preview READ preview NOTIFY previewChanged)

public:
    enum PluginType { None = -1, PSFilter = 0, CLI = 1 };
    Q_ENUM(PluginType)

    explicit VIntegrations(const QStringList &arguments);
    ~VIntegrations() override;

    void setup(QApplication *app, VIntercom *intercom);
    void cleanup();
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isPluginMode() const;
    PluginType pluginType() const { return m_pluginType; }
    bool loading() const;
    QString loadingError() const;
    QString loadingStatus() const;
    QString mergableInstanceKey() const;
    QString pluginDisplayName() const;
    bool resizingSupported() const;
    bool isSilent() const;
    QString currentImage() const { return m_currentImage; }
    void setCurrentImage(const QString &path);
    QVariantMap imagedata() const { return m_imagedata; }
    QVariant preview() const { return m_preview; }

    Q_INVOKABLE void start();
    Q_INVOKABLE QVariantMap loadSettings(const QString &id);
    Q_INVOKABLE QSize imageSize(const QString &id);
    // Crops the current image's map (a zero-size rectangle: the whole image). A change gives a new
    // map with a new "uid" and record (see croppedMap); the map of another image is left alone.
    Q_INVOKABLE void setCropRect(const QRectF &cropRoi);

    // The active bridge; none when no bridge serves this process.
    PluginData *plugin = nullptr;

public slots:
    void handleImageLoaded(const QString &id, const QVariantMap &imageData);
    void handlePreviewLoaded(const QString &id, const QVariant &image);

signals:
    void isPluginModeChanged(bool isPluginMode);
    void loadingChanged(bool loading);
    void pluginTypeChanged(PluginType pluginType);
    void pluginImageLoaded(QString id, QVariantMap imageData);
    void pluginImagesAdded(QStringList ids, bool mergingInstance);
    void pluginImageSaved(QString outputPath, QString requestedPath);
    void pluginImageSavingProgress(QString outputPath, float progress);
    void pluginImageSavingError(QString outputPath, QString error);
    void mergeInstance(QString data);
    void loadImage(QString id, bool isExportingRaw = false);
    void saveImage(std::shared_ptr<ImageData> outIm, QString inputPath, QString outputPath,
                   QVariantMap imageData, QVariantMap saveOptions);
    // Stops the host's save to outputPath if it has not finished.
    void cancelSave(QString outputPath);
    void saveSettings(QString id, QVariantMap settings);
    void trackEvent(QString identifier, QVariantMap params);
    void loadingErrorChanged();
    void loadingStatusChanged();
    void invalidImages(QStringList invalidFiles);
    void imagedataChanged();
    void previewChanged();

private:
    QThread m_workerThread;
    PluginType m_pluginType = None;
    QString m_currentImage;
    QVariantMap m_imagedata;
    QVariant m_preview;
    // The image `m_imagedata` was loaded for.
    QString m_imagedataId;
};
