#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QQmlEngine;

// The QML tests' own context object `testSupport`: where the private settings live and which URLs
// the interface asked the desktop to open (none is opened).
class QmlTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString settingsFolder READ settingsFolder CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    explicit QmlTestSupport(const QString &settingsFolder);
    ~QmlTestSupport() override;

    QString settingsFolder() const { return m_settingsFolder; }
    QStringList openedUrls() const { return m_openedUrls; }
    Q_INVOKABLE void clearOpenedUrls();
    // Empties the application's native settings, so the next settings object starts afresh.
    Q_INVOKABLE void clearSettings();

public slots:
    void openUrl(const QUrl &url);

signals:
    void openedUrlsChanged();

private:
    QString m_settingsFolder;
    QStringList m_openedUrls;
};

// Called by Qt Quick Test for each test file's engine: the module's import path, fresh fakes of the
// shell's context objects (`appContext`, `vIntegrations`, `vIntercom`, `macUtils`), the real
// `VFormat`, and `testSupport`.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    explicit QmlTestSetup(QmlTestSupport &support) : m_support(support) {}

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QmlTestSupport &m_support;
};

// Runs the suite's test files: a QApplication like the application's (offscreen with the software
// renderer unless a platform is named), private standard paths and settings, no native dialogs.
int runQmlTests(int argc, char **argv, const char *suiteName);
