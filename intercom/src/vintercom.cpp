#include <intercom/vintercom.h>

#include "lineprotocol.h"
#include <intercom/earlyhandover.h>
#include "vclientworker.h"
#include "vserverworker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqml.h>

#include <varnel/version.h>
#include <workspace/launchreport.h>

#include <algorithm>

namespace {

const char kProductAndVersion[] = "Varnel Lumvex" VARNEL_VERSION;
// The pause before the election that follows an unanswered close: doubled for each one in a row.
constexpr int kFirstElectionPauseMs = 250;
constexpr int kLongestElectionPauseMs = 8000;

void registerQmlModule()
{
    qmlRegisterModule("VIntercom", 1, 0);
}
Q_CONSTRUCTOR_FUNCTION(registerQmlModule)

} // namespace

QString VIntercom::serverName()
{
    return intercom::serverName();
}

QString VIntercom::lockName()
{
    return QString::fromLatin1(kProductAndVersion);
}

VIntercom::VIntercom(QApplication *application)
    : QObject(nullptr),
      m_application(application),
      m_serverName(serverName()),
      m_lock(lockName())
{
    m_workerThread.setObjectName(QStringLiteral("VIntercomWorker"));
    m_electionPause.setSingleShot(true);
    connect(&m_electionPause, &QTimer::timeout, this, &VIntercom::createWorker);
    if (application)
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_applicationQuits = true; });
    createWorker();
}

VIntercom::~VIntercom()
{
    // The lock goes first: clients re-elect as soon as the worker's sockets close, and one of
    // them must find the lock free.
    m_lock.release();
    qCInfo(lcIntercom) << "Stopping VIntercomWorker thread";
    // The worker goes with its thread, on that thread.
    if (m_worker)
        connect(&m_workerThread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_workerThread.quit();
    if (m_workerThread.wait(QDeadlineTimer(5000))) {
        qCInfo(lcIntercom) << "VIntercomWorker worker thread stopped";
        return;
    }
    qCWarning(lcIntercom) << "VIntercomWorker thread timed out. Attempting to terminate.";
    m_workerThread.terminate();
    if (m_workerThread.wait(QDeadlineTimer(5000))) {
        qCInfo(lcIntercom) << "VIntercomWorker thread terminated";
        return;
    }
    qCCritical(lcIntercom) << "VIntercomWorker thread could not terminate in time. Time to crash.";
    // A QThread must not be destroyed while it runs.
    qFatal("VIntercomWorker thread still running");
}

void VIntercom::disposeWorker()
{
    if (!m_worker)
        return;
    VIntercomWorker *worker = m_worker;
    m_worker = nullptr;
    worker->disconnect(this);
    disconnect(worker);
    if (m_workerThread.isRunning() && QThread::currentThread() != &m_workerThread)
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    else
        delete worker;
}

void VIntercom::createWorker()
{
    m_electionPause.stop();
    disposeWorker();
    if (m_lock.tryAcquire())
        becomeServer();
    else
        becomeClient();
}

void VIntercom::becomeServer()
{
    launchreport::runsOnItsOwn();
    m_unansweredCloses = 0;
    startWorker(new VServerWorker(this, m_serverName), true);
}

void VIntercom::becomeClient()
{
    auto *client = new VClientWorker(this, m_serverName);
    connect(client, &VClientWorker::serverClosed, this, &VIntercom::serverClosed);
    startWorker(client, false);
}

void VIntercom::startWorker(VIntercomWorker *worker, bool isServer)
{
    m_worker = worker;
    m_isServer = isServer;
    m_worker->moveToThread(&m_workerThread);
    connect(m_worker, &VIntercomWorker::mergeInstance, this, &VIntercom::mergeInstance,
            Qt::QueuedConnection);
    connect(m_worker, &VIntercomWorker::raiseToFront, this, &VIntercom::raiseToFront);
    connect(m_worker, &VIntercomWorker::quit, this, &VIntercom::quit);
    connect(m_worker, &VIntercomWorker::cont, this, &VIntercom::cont);
    connect(this, &VIntercom::send, m_worker, &VIntercomWorker::send);
    connect(this, &VIntercom::setExternalEditor, m_worker, &VIntercomWorker::setExternalEditor);
    m_workerThread.start();
    emit isServerChanged(m_isServer);
}

// A server that ended leaves the lock to this process. One that still runs but closes connections
// without a word (it turns launches away while full) would otherwise be asked again at once, again
// and again: the next connection waits, longer for each such close in a row, and only the first of
// them is logged.
void VIntercom::serverClosed(bool answered)
{
    disposeWorker();
    if (m_lock.tryAcquire()) {
        becomeServer();
        return;
    }
    m_unansweredCloses = answered ? 0 : m_unansweredCloses + 1;
    if (m_unansweredCloses == 0) {
        becomeClient();
        return;
    }
    if (m_unansweredCloses == 1)
        qCWarning(lcIntercom) << "The running instance closed the connection without an answer; connecting"
                              << "again after growing pauses";
    const int doublings = std::min(m_unansweredCloses - 1, 5);
    m_electionPause.start(std::min(kFirstElectionPauseMs << doublings, kLongestElectionPauseMs));
}

bool VIntercom::waitForContinue()
{
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    connect(this, &VIntercom::quit, &loop, &QEventLoop::quit, Qt::DirectConnection);
    connect(this, &VIntercom::cont, &loop, &QEventLoop::quit, Qt::DirectConnection);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(5000);
    loop.exec();
    if (!timer.isActive()) {
        // A new connection without the hand-over, first: an instance that answers later finds the
        // old one closed and does not take the files this launch now opens itself.
        createWorker();
        qCWarning(lcIntercom) << "The running instance did not answer within 5000 ms; this launch"
                              << "goes on as an instance of its own";
        launchreport::runsOnItsOwn();
        return true;
    }
    if (m_worker && m_worker->quitReceived()) {
        launchreport::handedOverTo(intercom::receiverOfQuit(m_worker->quitAnswer()));
        return false;
    }
    launchreport::runsOnItsOwn();
    return true;
}

void VIntercom::raiseToFront()
{
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}
