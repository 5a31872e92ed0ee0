/*
 * Routes Qt's process-wide message handler into a list that a test can query. The constructor
 * installs the handler and publishes the object through a static pointer; the handler filters by
 * category and appends under the mutex; the destructor puts the earlier handler back. The queries
 * work on a copy taken by entries(), so logging may go on meanwhile. The handler passes nothing on
 * to the earlier one.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <string>

struct CapturedMessage
{
    QtMsgType type;
    QString text;
};

// Collects the Qt messages logged while it lives: all of them, or those of one logging category.
class MessageCapture
{
public:
    explicit MessageCapture(const char *category = nullptr)
        : m_category(category ? category : "")
        , m_previous(qInstallMessageHandler(&MessageCapture::handler))
    {
        // Set last: the mutex and the list are constructed after the handler is installed, and the
        // handler drops messages while this pointer is null.
        s_current = this;
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<CapturedMessage> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const CapturedMessage &m : entries())
            texts << m.text;
        return texts;
    }
    QStringList messages(QtMsgType type) const
    {
        QStringList texts;
        for (const CapturedMessage &m : entries()) {
            if (m.type == type)
                texts << m.text;
        }
        return texts;
    }
    // Counts messages, not occurrences: the message "aa" adds 1 for the fragment "a".
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const CapturedMessage &m : entries())
            n += m.text.contains(fragment) ? 1 : 0;
        return n;
    }
    bool contains(const QString &fragment) const { return count(fragment) > 0; }
    // Whether some message of this type starts with the prefix.
    bool has(QtMsgType type, const QString &prefix) const
    {
        for (const CapturedMessage &m : entries()) {
            if (m.type == type && m.text.startsWith(prefix))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageCapture *c = s_current;
        if (!c)
            return;
        // An exact match by content: a capture of "a.b" skips "a.b.c". The null test comes first
        // because a std::string cannot be compared with a null pointer.
        if (!c->m_category.empty() && (!context.category || c->m_category != context.category))
            return;
        QMutexLocker lock(&c->m_mutex);
        c->m_entries.append({type, message});
    }

    // Qt's handler is a plain function without a user argument, so it reaches the object through
    // this pointer.
    inline static MessageCapture *s_current = nullptr;
    std::string m_category;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QList<CapturedMessage> m_entries;
};
