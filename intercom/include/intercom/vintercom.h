#pragma once

#include <intercom/intercom_export.h>
#include <intercom/vsemaphore.h>

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>

class QApplication;
class VIntercomWorker;

// Elects this process the server of its product version (holder of the lock file, listening on
// the local socket) or a client of that server, and carries launches between them.
class INTERCOM_EXPORT VIntercom : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isServer READ isServer NOTIFY isServerChanged)

public:
    explicit VIntercom(QApplication *application);
    ~VIntercom() override;

    bool isServer() const { return m_isServer; }
    // Whether the application's event loop has ended: a launch merged into it would never be shown.
    // Safe to ask on any thread.
    bool applicationQuits() const { return m_applicationQuits; }

    // Waits up to 5000 ms for the server's answer; false only when it answered "quit". Without an
    // answer in time the hand-over is withdrawn: a server that reads it later finds its sender gone.
    // A launch that a host started through the workspace learns which instance took it, or that it
    // runs on its own (workspace/launchreport.h); so does one elected the server.
    bool waitForContinue();

    // The name of the local socket and of the lock, from the product's name and version.
    static QString serverName();
    static QString lockName();

public slots:
    void raiseToFront();
    void createWorker();

signals:
    void isServerChanged(bool isServer);
    void mergeInstance(QString data);
    void send(const QString &message, int timeout = 5000);
    void setExternalEditor(QString externalEditor);
    void quit();
    void cont();

private slots:
    void serverClosed(bool answered);

private:
    void disposeWorker();
    void becomeServer();
    void becomeClient();
    void startWorker(VIntercomWorker *worker, bool isServer);

    QApplication *m_application = nullptr;
    QString m_serverName;
    QThread m_workerThread;
    VIntercomWorker *m_worker = nullptr;
    VSemaphore m_lock;
    bool m_isServer = false;
    // Connections closed in a row without an answer (a server that turns launches away): each
    // waits longer before the next election.
    int m_unansweredCloses = 0;
    QTimer m_electionPause;
    std::atomic_bool m_applicationQuits = false;
};
