/*
 * Checks how OSUtils::showFileInGraphicalShell reveals a file, with and without a file manager on
 * the session bus. The suite starts its own dbus-daemon, reads the address it prints and makes it
 * the session bus of the process before the first connection is made. The call then has two
 * visible outcomes: a ShowItems call that reaches FakeFileManager over the bus, or a file URL that
 * QDesktopServices hands to UrlRecorder. Each test checks which of the two recorders was filled.
 */
#include <pixkit/osutils.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Plays the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() const
    {
        // ShowItems runs on the manager's thread while the test thread reads the list, so both
        // sides take the lock.
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_shown << uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // File URLs now arrive in open() instead of starting a desktop program. The destructor must
    // unset the handler, or QDesktopServices would keep pointing at a dead object.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

namespace {

const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// One private bus for the program; the session bus of the process is this one.
class PrivateBus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        QFile config(folder->filePath("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(kBusConfig).arg(folder->path()).toUtf8());
        config.close();
        daemon = new QProcess;
        // With --nofork the daemon stays the direct child of QProcess, so kill() reaches it. Its
        // address goes to standard output, where readLine() picks it up.
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + config.fileName()});
        if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000))
            return; // no message bus on this machine: the tests skip
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        // This has to happen before the first sessionBus() call, because Qt opens that connection
        // once and reuses it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    static void TearDownTestSuite()
    {
        // The pointer is still null if the set-up stopped before creating the process.
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(5000);
        }
        delete daemon;
        delete folder;
    }

    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
    }

    static QTemporaryDir *folder;
    static QProcess *daemon;
    static QString address;
    QTemporaryDir dir;
    // The blank and the # must be percent-encoded in a URI, as a%20b%231.jpg, so a plain path
    // passed on unencoded would fail the comparison.
    QFile file{dir.filePath("a b#1.jpg")};
    UrlRecorder recorder;
    OSUtils utils;
};

QTemporaryDir *PrivateBus::folder = nullptr;
QProcess *PrivateBus::daemon = nullptr;
QString PrivateBus::address;

TEST_F(PrivateBus, WithoutFileManagerTheFolderOpens)
{
    utils.showFileInGraphicalShell(file.fileName());
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

TEST_F(PrivateBus, FileManagerSelectsTheItem)
{
    // The file manager answers from its own thread, as a separate program would.
    QThread thread;
    auto *manager = new FakeFileManager;
    manager->moveToThread(&thread);
    thread.start();
    // A second, named connection owns the service, so the call travels through the daemon as it
    // would between two programs.
    QDBusConnection connection = QDBusConnection::connectToBus(address, "file-manager");
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", manager,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));

    utils.showFileInGraphicalShell(file.fileName());
    EXPECT_EQ(manager->shown(),
              QStringList{QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(recorder.opened.isEmpty());

    connection.unregisterService("org.freedesktop.FileManager1");
    connection.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
    // The thread must have finished before the manager living in it is deleted from here.
    thread.quit();
    thread.wait();
    delete manager;
}

} // namespace

#include "reveal_test.moc"
