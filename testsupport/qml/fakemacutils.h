#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QQuickWindow;

// Stands in for `macUtils` in QML tests: no alert is shown; each one is recorded as
// {"kind", "messageText", "informativeText", "buttons"} and answered with `answer` (1000 is the
// first button).
class FakeMacUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int answer MEMBER answer NOTIFY changed)
    Q_PROPERTY(QVariantList alerts MEMBER alerts NOTIFY changed)
    Q_PROPERTY(int hiddenTitleBars MEMBER hiddenTitleBars NOTIFY changed)

public:
    using QObject::QObject;

    int answer = 1000;
    QVariantList alerts;
    int hiddenTitleBars = 0;

public slots:
    void hideTitleBar(QQuickWindow *window);
    int askExitConfirm(const QString &messageText, const QString &informativeText = QString());
    int askCloseConfirm(const QString &messageText, const QString &informativeText = QString());
    int askApplyConfirm(const QString &messageText, const QString &informativeText = QString());
    int showAlert(const QString &messageText, const QString &informativeText, bool forceFocus = false);
    int showAlert(const QString &messageText, const QString &informativeText, QStringList buttons,
                  bool forceFocus = false);

signals:
    void changed();

private:
    int record(const QString &kind, const QString &messageText, const QString &informativeText,
               const QStringList &buttons = {});
};
