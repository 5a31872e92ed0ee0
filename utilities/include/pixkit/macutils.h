#pragma once

#include <pixkit/pixkitdesktop_export.h>

#include <QColorSpace>
#include <QObject>
#include <QString>
#include <QStringList>

class QWindow;

// Native confirmations, alerts and window chrome for the interface. Answers follow the native
// modal responses: the first button added answers 1000, the k-th 1000 + k - 1.
class PIXKITDESKTOP_EXPORT MacUtils : public QObject
{
    Q_OBJECT

public:
    MacUtils() : QObject(nullptr) {}

    // Warning-style confirmation with the caller's buttons; an empty informative text is not shown.
    int askConfirmation(const QStringList &buttons, const QString &messageText,
                        const QString &informativeText);

public slots:
    void hideTitleBar(QWindow *window);
    static QColorSpace getMonitorColorSpace();
    int askExitConfirm(const QString &messageText, const QString &informativeText = QString());
    int askCloseConfirm(const QString &messageText, const QString &informativeText = QString());
    int askApplyConfirm(const QString &messageText, const QString &informativeText = QString());
    int showAlert(const QString &messageText, const QString &informativeText, bool forceFocus = false);
    int showAlert(const QString &messageText, const QString &informativeText, QStringList buttons,
                  bool forceFocus = false);
};
