/*
 * Gives fixed answers: the getters return constants, an update request ends in a log line, and a
 * check also queues a signal.
 */
#include "vupdatechecker.h"
#include "wirelinklog.h"

#include <QMetaObject>

VUpdateChecker::VUpdateChecker(QObject *parent)
    : QObject(parent)
{
}

QVariantList VUpdateChecker::updateVersions() const
{
    return {};
}

bool VUpdateChecker::isUpdateAvailable() const
{
    return false;
}

void VUpdateChecker::checkForUpdates(bool manual)
{
    qCInfo(lcWirelink) << "Checking for updates, manual:" << manual;
    // With this as the context object, the queued call is dropped if the checker is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, manual] { emit noUpdateAvailable(manual); }, Qt::QueuedConnection);
}

void VUpdateChecker::startUpdate(const QString &url)
{
    qCWarning(lcWirelink) << "No in-app installer is downloaded here; update through the package manager."
                          << "Ignored installer:" << url;
}
