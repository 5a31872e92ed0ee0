#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt messages logged while it lives.
class MessageCapture
{
public:
    MessageCapture() : m_previous(qInstallMessageHandler(&MessageCapture::handler)) { s_current = this; }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    int count(const QString &fragment) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString &m : m_messages)
            n += m.contains(fragment) ? 1 : 0;
        return n;
    }
    bool contains(const QString &fragment) const { return count(fragment) > 0; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (MessageCapture *c = s_current) {
            QMutexLocker lock(&c->m_mutex);
            c->m_messages << message;
        }
    }

    inline static MessageCapture *s_current = nullptr;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_messages;
};
