/*
 * Answers every confirmation and alert at once, without a dialog. The public calls differ only in
 * the kind they pass to record(), which stores the texts, announces the change and returns the
 * preset answer.
 */
#include "fakemacutils.h"

#include <QVariantMap>

// The window is not touched; only the number of calls is kept.
void FakeMacUtils::hideTitleBar(QQuickWindow *)
{
    ++hiddenTitleBars;
    emit changed();
}

int FakeMacUtils::askExitConfirm(const QString &messageText, const QString &informativeText)
{
    return record(QStringLiteral("exit"), messageText, informativeText);
}

int FakeMacUtils::askCloseConfirm(const QString &messageText, const QString &informativeText)
{
    return record(QStringLiteral("close"), messageText, informativeText);
}

int FakeMacUtils::askApplyConfirm(const QString &messageText, const QString &informativeText)
{
    return record(QStringLiteral("apply"), messageText, informativeText);
}

// The focus flag is not recorded, and the entry's button list is empty.
int FakeMacUtils::showAlert(const QString &messageText, const QString &informativeText, bool)
{
    return record(QStringLiteral("alert"), messageText, informativeText);
}

// Stored under the same kind as the shorter overload; only the button list tells the two apart.
int FakeMacUtils::showAlert(const QString &messageText, const QString &informativeText, QStringList buttons, bool)
{
    return record(QStringLiteral("alert"), messageText, informativeText, buttons);
}

int FakeMacUtils::record(const QString &kind, const QString &messageText, const QString &informativeText,
                         const QStringList &buttons)
{
    alerts.append(QVariantMap{{QStringLiteral("kind"), kind},
                              {QStringLiteral("messageText"), messageText},
                              {QStringLiteral("informativeText"), informativeText},
                              {QStringLiteral("buttons"), buttons}});
    emit changed();
    // Read after the signal, so a directly connected slot that sets `answer` decides this very
    // call.
    return answer;
}
