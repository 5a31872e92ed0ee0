/*
 * Gives QML tests a scriptable object made of plain members. Each property is bound straight to
 * its member, so a write from QML stores the value and emits the notify signal if the value
 * differs, while a C++ write to the member emits nothing. Data flows two ways: a test fills the
 * answer members that the query methods return, and the other methods leave a count or a list for
 * the test to read.
 */
#pragma once

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Stands in for the host integrations `vIntegrations` in QML tests: standalone mode unless a test
// sets `isPluginMode`. Properties are writable; the calls are recorded; the signals have the real
// names, so a test can emit the host's answers and spy on what the interface emits.
class FakeIntegrations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPluginMode MEMBER isPluginMode NOTIFY isPluginModeChanged)
    Q_PROPERTY(bool loading MEMBER loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingError MEMBER loadingError NOTIFY loadingErrorChanged)
    Q_PROPERTY(QString loadingStatus MEMBER loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QVariantMap imagedata MEMBER imagedata NOTIFY imagedataChanged)
    Q_PROPERTY(QVariant preview MEMBER preview NOTIFY changed)
    Q_PROPERTY(QString currentImage MEMBER currentImage NOTIFY changed)
    Q_PROPERTY(QString pluginDisplayName MEMBER pluginDisplayName NOTIFY changed)
    Q_PROPERTY(QString mergableInstanceKey MEMBER mergableInstanceKey NOTIFY changed)
    Q_PROPERTY(bool resizingSupported MEMBER resizingSupported NOTIFY changed)
    Q_PROPERTY(bool isSilent MEMBER isSilent NOTIFY changed)
    // Test side: the answers of the calls and what the interface handed over.
    Q_PROPERTY(QVariantMap settingsAnswer MEMBER settingsAnswer NOTIFY changed)
    Q_PROPERTY(QSize imageSizeAnswer MEMBER imageSizeAnswer NOTIFY changed)
    Q_PROPERTY(QVariantList cropRects MEMBER cropRects NOTIFY changed)
    Q_PROPERTY(int startCount MEMBER startCount NOTIFY changed)

public:
    using QObject::QObject;

    // Only counts the call; `loading` and the other state stay as the test left them.
    Q_INVOKABLE void start();
    Q_INVOKABLE QVariantMap loadSettings(const QString &id);
    Q_INVOKABLE QSize imageSize(const QString &id);
    Q_INVOKABLE void setCropRect(const QRectF &cropRoi);

    bool isPluginMode = false;
    bool loading = false;
    QString loadingError;
    QString loadingStatus;
    QVariantMap imagedata;
    QVariant preview;
    QString currentImage;
    QString pluginDisplayName;
    QString mergableInstanceKey;
    bool resizingSupported = true;
    bool isSilent = false;
    // Returned by loadSettings() for every id; an empty map until a test sets it.
    QVariantMap settingsAnswer;
    // Returned by imageSize() for every id. A default QSize is invalid (-1 x -1), so a test that
    // needs a real size must set one first.
    QSize imageSizeAnswer;
    // One QRectF per setCropRect() call, oldest first; repeated equal rectangles are kept.
    QVariantList cropRects;
    // Grows until a test writes 0 to it, so compare against a known starting value.
    int startCount = 0;

signals:
    // Shared by many properties: one emission makes QML re-evaluate the bindings on all of them,
    // so a spy on it cannot tell which one changed.
    void changed();
    // The property system passes the new value as the argument when QML writes the property.
    void isPluginModeChanged(bool isPluginMode);
    void loadingChanged(bool loading);
    void loadingErrorChanged();
    void loadingStatusChanged();
    void imagedataChanged();
    // The methods and property writes emit none of the signals from here down; they fire only when
    // a test or the interface emits them.
    void pluginImageLoaded(QString id, QVariantMap imageData);
    void pluginImagesAdded(QStringList ids, bool mergingInstance);
    void pluginImageSaved(QString outputPath, QString requestedPath);
    void pluginImageSavingProgress(QString outputPath, float progress);
    void pluginImageSavingError(QString outputPath, QString error);
    void loadImage(QString id, bool isExportingRaw = false);
    void saveImage(QVariant outIm, QString inputPath, QString outputPath, QVariantMap imageData,
                   QVariantMap saveOptions);
    void cancelSave(QString outputPath);
    void saveSettings(QString id, QVariantMap settings);
    void trackEvent(QString identifier, QVariantMap params);
    void invalidImages(QStringList invalidFiles);
};
