#pragma once

#include <integrations/integrations_export.h>

#include <pixbuffer/imagedata.h>

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QApplication;
class QEvent;
class VIntercom;

// A host bridge: brings the host's images in, hands results back, and carries the instance hand-over.
// Lives on the integration worker thread; loads, saves and merges arrive there queued, everything
// else is called on the main thread.
class INTEGRATIONS_EXPORT PluginData : public QObject
{
    Q_OBJECT

public:
    PluginData();
    ~PluginData() override;

    Q_INVOKABLE virtual void loadImage(const QString &id, bool isExportingRaw) = 0;
    Q_INVOKABLE virtual void saveImage(const std::shared_ptr<ImageData> &image,
                                       const QString &inputPath, const QString &outputPath,
                                       const QVariantMap &imageData,
                                       const QVariantMap &saveOptions) = 0;
    // Stops the save to outputPath if it has not finished; it then answers imageSavingError.
    Q_INVOKABLE virtual void cancelSave(const QString &outputPath);
    Q_INVOKABLE virtual QVariantMap loadSettings(const QString &id) = 0;
    Q_INVOKABLE virtual void saveSettings(const QString &id, const QVariantMap &settings) = 0;
    Q_INVOKABLE virtual QString getMergableInstanceKey() const = 0;
    Q_INVOKABLE virtual QString getPluginDisplayName() const = 0;
    Q_INVOKABLE virtual bool isResizingSupported() const = 0;
    Q_INVOKABLE virtual bool isSilent() const = 0;
    Q_INVOKABLE virtual bool isPluginMode() const;
    Q_INVOKABLE virtual bool isLoading() const;
    Q_INVOKABLE virtual QString loadingError() const;
    Q_INVOKABLE virtual QString loadingStatus() const;
    Q_INVOKABLE virtual bool canMergeInstance() const;
    Q_INVOKABLE virtual QString getDataForMerging();
    Q_INVOKABLE virtual void mergeInstance(const QString &data);
    Q_INVOKABLE virtual QSize imageSize(const QString &id) = 0;
    virtual void setup(QApplication *app, VIntercom *intercom);
    virtual void start();
    virtual void cleanup();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void isPluginModeChanged(bool isPluginMode);
    void isLoadingChanged(bool isLoading);
    void imageLoaded(QString id, QVariantMap imageData);
    // A reduced copy of the image being loaded, before imageLoaded; not every image has one.
    void previewLoaded(QString id, QVariant image);
    void imagesAdded(QStringList ids, bool mergingInstance);
    // outputPath is where the save went; requestedPath the name asked for, which another program
    // may have taken meanwhile.
    void imageSaved(QString outputPath, QString requestedPath);
    void imageSavingProgress(QString outputPath, float progress);
    void imageSavingError(QString outputPath, QString error);
    void trackEvent(QString identifier, QVariantMap params);
    void loadingErrorChanged();
    void loadingStatusChanged();
    void invalidImages(QStringList invalidFiles);
};
