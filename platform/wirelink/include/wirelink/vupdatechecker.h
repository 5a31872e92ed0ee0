#pragma once

#include <wirelink/wirelink_export.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

// Update checks on this machine: the application is updated through the system's package manager,
// so every check answers "no update" without touching the network, the list of update entries
// stays empty and no installer is ever downloaded or run. The identifying properties are kept for
// the interface's bindings.
class WIRELINK_EXPORT VUpdateChecker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cname MEMBER m_cname NOTIFY cnameChanged)
    Q_PROPERTY(QString webApiKey MEMBER m_webApiKey NOTIFY webApiKeyChanged)
    Q_PROPERTY(QString version MEMBER m_version NOTIFY versionChanged)
    Q_PROPERTY(QString uniqueId MEMBER m_uniqueId NOTIFY uniqueIdChanged)
    Q_PROPERTY(bool isAlpha MEMBER m_isAlpha NOTIFY isAlphaChanged)
    Q_PROPERTY(bool isBeta MEMBER m_isBeta NOTIFY isBetaChanged)
    Q_PROPERTY(bool isDev MEMBER m_isDev NOTIFY isDevChanged)
    Q_PROPERTY(QString logDir MEMBER m_logDir NOTIFY logDirChanged)
    Q_PROPERTY(QVariantList updateVersions READ updateVersions NOTIFY updateVersionsChanged)
    Q_PROPERTY(bool isUpdateAvailable READ isUpdateAvailable NOTIFY isUpdateAvailableChanged)

public:
    explicit VUpdateChecker(QObject *parent = nullptr);

    QVariantList updateVersions() const;
    bool isUpdateAvailable() const;

    // Answers with noUpdateAvailable(manual) from the event loop, after the call has returned.
    Q_INVOKABLE void checkForUpdates(bool manual = false);
    // Downloads nothing: there is never an installer to fetch or run here.
    Q_INVOKABLE void startUpdate(const QString &url);

signals:
    void cnameChanged();
    void webApiKeyChanged();
    void versionChanged();
    void uniqueIdChanged();
    void isAlphaChanged();
    void isBetaChanged();
    void isDevChanged();
    void logDirChanged();
    void updateVersionsChanged();
    void isUpdateAvailableChanged();

    void updateAvailable(bool manual);
    void noUpdateAvailable(bool manual);
    void updateDownloadProgressChanged(int readMegabytes, int totalMegabytes);
    void closeApp();

private:
    QString m_cname;
    QString m_webApiKey;
    QString m_version;
    QString m_uniqueId;
    bool m_isAlpha = false;
    bool m_isBeta = false;
    bool m_isDev = false;
    QString m_logDir;
};
