#pragma once

#include <QObject>
#include <QString>

#include <varnel/version.h>

// Stands in for the shell's `appContext` in QML tests: the same property names, all writable, with
// the values of a Linux release build (neither macOS nor Windows, not a development build).
class FakeAppContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName MEMBER appName NOTIFY changed)
    Q_PROPERTY(QString appVersion MEMBER appVersion NOTIFY changed)
    Q_PROPERTY(QString copyrightYear MEMBER copyrightYear NOTIFY changed)
    Q_PROPERTY(QString cname MEMBER cname NOTIFY changed)
    Q_PROPERTY(QString webApiKey MEMBER webApiKey NOTIFY changed)
    Q_PROPERTY(bool isAlpha MEMBER isAlpha NOTIFY changed)
    Q_PROPERTY(bool isBeta MEMBER isBeta NOTIFY changed)
    Q_PROPERTY(bool isDev MEMBER isDev NOTIFY changed)
    Q_PROPERTY(bool isMac MEMBER isMac NOTIFY changed)
    Q_PROPERTY(bool isWindows MEMBER isWindows NOTIFY changed)
    Q_PROPERTY(QString modelDirectory MEMBER modelDirectory NOTIFY changed)
    Q_PROPERTY(QString logDirectory MEMBER logDirectory NOTIFY changed)

public:
    using QObject::QObject;

    QString appName = QStringLiteral("Varnel Lumvex");
    QString appVersion = QStringLiteral(VARNEL_VERSION);
    QString copyrightYear = QStringLiteral("2023");
    QString cname = QStringLiteral("LUMVEX");
    QString webApiKey;
    bool isAlpha = false;
    bool isBeta = false;
    bool isDev = false;
    bool isMac = false;
    bool isWindows = false;
    QString modelDirectory;
    QString logDirectory;

signals:
    void changed();
};
