/*
 * Shows modal alerts through Qt and finds the colour space of the monitor. The confirmation
 * methods differ only in their button lists and pass through askConfirmation() to runMessageBox(),
 * while showAlert() goes there directly with a critical icon. Callers therefore read the same
 * answer codes everywhere: 1000 plus the button's position, or 0 when no listed button was
 * pressed. The colour space comes from the profile on the X11 root window where that support is
 * built in, and is sRGB when no profile is found.
 */
#include <pixkit/macutils.h>
#include "pixkitlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QWidget>

#if defined(PIXKIT_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define PIXKIT_READ_X11_PROFILE 1
#endif

namespace {

// Answers start well above 0, so that 0 stays free to mean that nothing was chosen.
constexpr int kFirstButtonResponse = 1000;

// Runs a modal box with the buttons in the given order and answers 1000 + the pressed button's
// index. A button named "Cancel" answers Escape (a single button does too); the first button is
// the default.
int runMessageBox(QMessageBox::Icon icon, const QStringList &buttons, const QString &messageText,
                  const QString &informativeText, bool forceFocus)
{
    // QMessageBox is a widget and needs a QApplication; a plain QGuiApplication is not enough to
    // create one.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCCritical(lcPixkit) << "Cannot show an alert without a widget application:" << messageText;
        return 0;
    }
    QMessageBox box;
    box.setIcon(icon);
    box.setText(messageText);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);

    // Buttons are kept here in the caller's order because the answer is an index into that order,
    // whatever layout the box uses on screen.
    QList<QAbstractButton *> added;
    for (const QString &text : buttons) {
        const bool cancel = text.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0;
        // One role for all keeps the given order under every desktop's button layout.
        QPushButton *button = box.addButton(text, QMessageBox::ActionRole);
        if (cancel || buttons.size() == 1)
            box.setEscapeButton(button);
        added.append(button);
    }
    // With an empty list Qt supplies its own button. That one is not in the list, so pressing it
    // ends in the answer 0.
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));

    // The box has to be visible before it can be raised and activated; exec() below then runs it
    // modally as usual.
    if (forceFocus) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    // The value exec() returns is not useful for custom buttons, so the pressed button is looked
    // up instead. For Save, Don't Save and Cancel the answers are 1000, 1001 and 1002, and Escape
    // counts as pressing Cancel.
    const int index = added.indexOf(box.clickedButton());
    if (index < 0) {
        qCWarning(lcPixkit) << "Alert closed without a button:" << messageText;
        return 0;
    }
    return kFirstButtonResponse + index;
}

#ifdef PIXKIT_READ_X11_PROFILE
// The ICC profile an X11 colour manager publishes on the root window of the first screen.
QByteArray x11RootIccProfile()
{
    // The interface is null when Qt runs on another platform plugin such as Wayland, and the
    // result is then an empty profile.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return {};
    static const char atomName[] = "_ICC_PROFILE";
    // The argument 1 asks only for an existing atom, so a server where no one has published a
    // profile answers XCB_ATOM_NONE instead of creating the name.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof(atomName) - 1, atomName), nullptr);
    if (!atom)
        return {};
    const xcb_atom_t profileAtom = atom->atom;
    free(atom);
    if (profileAtom == XCB_ATOM_NONE)
        return {};
    // Profiles are small; 16 MB of 32-bit units bounds the read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screens.data->root, profileAtom, XCB_ATOM_CARDINAL, 0,
                         4 * 1024 * 1024),
        nullptr);
    if (!reply)
        return {};
    QByteArray data;
    // A property that is not set comes back with format 0, so the data stays empty. The bytes are
    // copied because the reply that owns them is freed next.
    if (reply->format == 8) {
        data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }
    free(reply);
    return data;
}
#endif

} // namespace

int MacUtils::askConfirmation(const QStringList &buttons, const QString &messageText,
                              const QString &informativeText)
{
    return runMessageBox(QMessageBox::Warning, buttons, messageText, informativeText, false);
}

void MacUtils::hideTitleBar(QWindow *window)
{
    if (!window) {
        qCWarning(lcPixkit) << "hideTitleBar needs a window";
        return;
    }
    // The window manager draws the title bar here; there is no full-size content view to style.
    qCInfo(lcPixkit) << "Title bar styling is not available on this platform";
}

QColorSpace MacUtils::getMonitorColorSpace()
{
    QByteArray profile;
#ifdef PIXKIT_READ_X11_PROFILE
    profile = x11RootIccProfile();
#endif
    // An empty array covers both a build without X11 support and a screen without a profile.
    if (!profile.isEmpty()) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(profile);
        qCInfo(lcPixkit) << "Using monitor ICC profile: " << colorSpace;
        return colorSpace;
    }
    qCInfo(lcPixkit) << "Main screen doesn't have valid ICC profile, falling back to sRGB.";
    return QColorSpace(QColorSpace::SRgb);
}

int MacUtils::askExitConfirm(const QString &messageText, const QString &informativeText)
{
    // Save is first and so the default for Return. The answers are 1000 to save, 1001 to discard
    // and 1002 to cancel.
    return askConfirmation({QStringLiteral("Save"), QStringLiteral("Don't Save"),
                            QStringLiteral("Cancel")},
                           messageText, informativeText);
}

int MacUtils::askCloseConfirm(const QString &messageText, const QString &informativeText)
{
    return askConfirmation({QStringLiteral("Close"), QStringLiteral("Cancel")}, messageText,
                           informativeText);
}

int MacUtils::askApplyConfirm(const QString &messageText, const QString &informativeText)
{
    return askConfirmation({QStringLiteral("Apply"), QStringLiteral("Cancel")}, messageText,
                           informativeText);
}

int MacUtils::showAlert(const QString &messageText, const QString &informativeText, bool forceFocus)
{
    // The button list selects the four-argument overload. As the only button, Ok also answers
    // Escape, and both give 1000.
    return showAlert(messageText, informativeText, {QStringLiteral("Ok")}, forceFocus);
}

int MacUtils::showAlert(const QString &messageText, const QString &informativeText,
                        QStringList buttons, bool forceFocus)
{
    // Without buttons no box is shown at all, and the caller gets 0 at once.
    if (buttons.isEmpty())
        return 0;
    return runMessageBox(QMessageBox::Critical, buttons, messageText, informativeText, forceFocus);
}
