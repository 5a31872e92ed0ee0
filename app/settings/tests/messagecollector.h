/*
 * Installs a plain function as the process-wide Qt message handler, so the wanted type and the
 * collected text have to be static. Messages of other types are dropped meanwhile, and the
 * destructor puts the previous handler back.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines of one message type while alive.
class MessageCollector
{
public:
    explicit MessageCollector(QtMsgType type)
    {
        s_type = type;
        s_messages.clear();
        m_previous = qInstallMessageHandler(handler);
    }
    ~MessageCollector() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        if (type == s_type)
            s_messages << msg;
    }
    static inline QtMsgType s_type = QtWarningMsg;
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
