/*
 * Appends tracked events to events.jsonl in the application data folder, one compact JSON object
 * per line, stamped with the identifier and the isDev flag held at that moment. One mutex guards
 * these settings and the file work, so threads sharing a tracker write whole records in turn. The
 * setters compare and store under the lock, and a value that does not change emits nothing.
 */
#include "veventtracker.h"
#include "wirelinklog.h"

#include <runtimefolder/runtimefolder.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcWirelink, "varnel.wirelink")

VEventTracker::VEventTracker(QObject *parent)
    : QObject(parent)
{
}

bool VEventTracker::enabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

void VEventTracker::setEnabled(bool enabled)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
    }
    // Emitted after the lock is released, so that a directly connected slot can call back into the
    // tracker.
    emit enabledChanged();
}

bool VEventTracker::isDev() const
{
    QMutexLocker lock(&m_mutex);
    return m_dev;
}

void VEventTracker::setDev(bool dev)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_dev == dev)
            return;
        m_dev = dev;
    }
    emit isDevChanged();
}

QString VEventTracker::uniqueId() const
{
    QMutexLocker lock(&m_mutex);
    return m_uniqueId;
}

void VEventTracker::setUniqueId(const QString &id)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_uniqueId == id)
            return;
        m_uniqueId = id;
    }
    emit uniqueIdChanged();
}

void VEventTracker::track(const QString &name, const QVariantMap &data)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QStringLiteral("/events.jsonl");
    QMutexLocker lock(&m_mutex);
    if (!m_enabled)
        return;

    QJsonObject event;
    event.insert(QStringLiteral("time"),
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("event"), name);
    event.insert(QStringLiteral("uniqueId"), m_uniqueId);
    event.insert(QStringLiteral("isDev"), m_dev);
    event.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(data));

    // The identifier is personal: the file and its folder are for their owner only, as the logs.
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // mkpath leaves the mode of an existing folder as it was, hence this separate step.
    runtimefolder::closeRealFolder(folder);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The file is bounded: once full it becomes the one earlier file, which the next turn replaces.
    if (QFileInfo(path).size() >= kEventsFileLimit) {
        // The size is taken before the write, so a file may pass the limit by its last record; a
        // missing file has size 0 and stays out of this branch.
        const QString earlier = path + QStringLiteral(".1");
        // QFile::rename does not replace an existing file.
        QFile::remove(earlier);
        if (QFile::rename(path, earlier))
            QFile::setPermissions(earlier, ownerOnly);
    }
    QFile file(path);
    // These permissions apply only when open creates the file; an existing one keeps its mode
    // until the check below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly)) {
        qCWarning(lcWirelink) << "Cannot record event" << name << "in" << path << ":"
                              << file.errorString();
        return;
    }
    if (file.permissions() != ownerOnly) // made by an earlier version
        file.setPermissions(ownerOnly);
    // Compact JSON escapes line breaks inside strings, so the one added here is the only one in
    // the record. The file is destroyed before the lock, so its buffer is flushed while the mutex
    // is still held.
    file.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}
