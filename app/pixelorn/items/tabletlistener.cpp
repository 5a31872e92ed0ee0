/*
 * Sends a synthetic left-button mouse release to the watched object from inside an event filter,
 * at the pen's local and global positions, before the pen event itself goes on.
 */
#include "tabletlistener.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

void TabletListener::listenTo(QObject *object)
{
    if (object)
        object->installEventFilter(this);
}

bool TabletListener::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::TabletRelease) {
        const auto *tablet = static_cast<QTabletEvent *>(event);
        QMouseEvent release(QEvent::MouseButtonRelease, tablet->position(), tablet->globalPosition(),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                            QPointingDevice::primaryPointingDevice());
        // Delivery is synchronous, so a stack event is enough; the release passes through this
        // filter again but is no TabletRelease, so nothing recurses.
        QCoreApplication::sendEvent(watched, &release);
    }
    // False lets the pen release continue to the object.
    return false;
}
