/*
 * Gathers fixed facts about the application in one object that code and Qt property bindings can
 * read. The values come from literals, from compile-time switches or from the constructor, and
 * nothing changes them afterwards. That is why each property is CONSTANT and has no change signal.
 */
#pragma once

#include <QObject>
#include <QString>

// Constant facts about the application, read by the interface and the batch runner.
class AppContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString cname READ cname CONSTANT)
    Q_PROPERTY(QString webApiKey READ webApiKey CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString copyrightYear READ copyrightYear CONSTANT)
    Q_PROPERTY(bool isAlpha READ isAlpha CONSTANT)
    Q_PROPERTY(bool isBeta READ isBeta CONSTANT)
    Q_PROPERTY(bool isDev READ isDev CONSTANT)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    Q_PROPERTY(bool isMac READ isMac CONSTANT)
    Q_PROPERTY(QString modelDirectory READ modelDirectory CONSTANT)
    Q_PROPERTY(QString logDirectory READ logDirectory CONSTANT)

public:
    AppContext(const QString &modelDirectory, const QString &logDirectory);

    QString appName() const { return m_appName; }
    QString cname() const { return QStringLiteral("LUMVEX"); }
    // The update service's key comes from the settings store ("webApiKey"); empty by default.
    QString webApiKey() const { return m_webApiKey; }
    QString appVersion() const { return QStringLiteral("1.2.10"); }
    QString copyrightYear() const { return QStringLiteral("2023"); }
    bool isAlpha() const { return false; }
    bool isBeta() const { return false; }
    bool isDev() const;
    bool isWindows() const;
    bool isMac() const;
    QString modelDirectory() const { return m_modelDirectory; }
    QString logDirectory() const { return m_logDirectory; }

private:
    QString m_appName;
    // Copied from the settings store at construction, so a key stored later is seen only by a new
    // AppContext.
    QString m_webApiKey;
    // Both folders are kept exactly as the constructor was given them, neither checked nor made
    // absolute here.
    QString m_modelDirectory;
    QString m_logDirectory;
};
