#pragma once

#include <wirelink/wirelink_export.h>

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// Usage events, kept on this machine: each event is appended as one JSON line to
// "events.jsonl" in the application data folder. Nothing is sent over the network. A file that
// reaches kEventsFileLimit bytes is kept as "events.jsonl.1" (replacing the one before) and a new
// file begun, so the events take at most twice that.
class WIRELINK_EXPORT VEventTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isDev READ isDev WRITE setDev NOTIFY isDevChanged)
    Q_PROPERTY(QString uniqueId READ uniqueId WRITE setUniqueId NOTIFY uniqueIdChanged)

public:
    static constexpr qint64 kEventsFileLimit = 1024 * 1024;

    explicit VEventTracker(QObject *parent = nullptr);

    bool enabled() const;
    void setEnabled(bool enabled);
    bool isDev() const;
    void setDev(bool dev);
    QString uniqueId() const;
    void setUniqueId(const QString &id);

    Q_INVOKABLE void track(const QString &name, const QVariantMap &data = {});

signals:
    void enabledChanged();
    void isDevChanged();
    void uniqueIdChanged();

private:
    mutable QMutex m_mutex;
    bool m_enabled = true;
    bool m_dev = false;
    QString m_uniqueId;
};
