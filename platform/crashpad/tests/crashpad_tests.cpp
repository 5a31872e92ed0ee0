/*
 * Runs the crashing client and the crash handler as real processes and checks what they leave
 * behind: the exit status, the report folder, file modes and HTTP requests. The CrashReport
 * fixture gives each test its own temporary folder with a database path and a log to attach; a
 * test may swap in a delayed handler, then starts the client and reads the database back. The
 * handler outlives the client, so upload results are polled for, and its end is seen by searching
 * /proc for the database path on its command line. The last tests use the database class alone,
 * without any process.
 */
#include <crashpad/crashreportdatabase.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/stat.h>

namespace {

// A file that is missing or not valid JSON gives an empty object, so callers see absent values
// instead of an error.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Whether a process whose command line mentions text is still running.
bool processMentions(const QString &text)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // A process may end between the listing and this open; it is then skipped. The text must
        // match as it was passed, with any ".." still in it.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// Callers pass the database path, which lies in the test's own temporary folder, so handlers of
// other tests do not match. The client and a delayed handler's shell carry the path too and are
// waited for as well.
bool waitUntilGone(const QString &text)
{
    QDeadlineTimer deadline(5000);
    while (processMentions(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Waits until the process blocks signo, as it does while it handles it.
bool waitUntilBlocking(qint64 pid, int signo)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // The process is gone, so waiting longer is pointless.
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The mask is hexadecimal with signal n at bit n - 1. SIGSEGV is 11 on Linux: while
            // the crash handler runs, the mask is 400004f8, and shifted right by 10 it is 100001,
            // whose lowest bit is set.
            if (line.startsWith("SigBlk:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signo - 1)) & 1)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Entries of a folder tree that others may read or enter, one per line.
std::string openToOthers(const QString &root)
{
    QStringList open;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // The iterator does not return the root itself, so it is put in first.
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders must be exactly 0700. Files need owner read and write and nothing for group and
        // others; an owner's execute bit on a file is not looked at.
        const QFile::Permissions expected = info.isDir()
            ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            : QFile::ReadOwner | QFile::WriteOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The mask also drops the flags Qt sets for the current user, which would otherwise spoil
        // the comparison. A file with mode 0644 keeps its group and other read bits here and is
        // listed.
        if ((info.permissions() & (others | expected)) != expected)
            open << path;
    }
    return open.join(QLatin1Char('\n')).toStdString();
}

// One row of the parameterised crash test: the mode goes to the client as its argument, while the
// signal and function names are looked for in the report.
struct CrashCase
{
    const char *name;
    const char *mode;
    const char *signalName;
    const char *function;
    bool handlerStartsLate = false; // the crash comes before the handler is ready
    bool streamsClosed = false; // started without standard input, output and error
};

// Lets GoogleTest print a failing case by its name instead of as raw bytes. It must stay in the
// namespace of CrashCase to be found.
std::ostream &operator<<(std::ostream &os, const CrashCase &c)
{
    return os << c.name;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
const CrashCase kCrashCases[] = {
    {"null_write", "segv", "SIGSEGV", "crashWithNullWrite"},
    {"abort", "abort", "SIGABRT", "crashWithAbort"},
    {"before_the_handler_is_ready", "early-segv", "SIGSEGV", "crashWithNullWrite", true},
    {"with_the_standard_streams_closed", "segv", "SIGSEGV", "crashWithNullWrite", false, true},
};

// Serves both the parameterised test and the plain TEST_F ones. The plain ones have no parameter
// and must not call GetParam.
class CrashReport : public ::testing::TestWithParam<CrashCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Resolves to "crashpad" in the temporary folder, but goes through a "Logs" folder that is
        // not created here, so the programs are given a path that is not in its simplest form.
        database = dir.filePath(QStringLiteral("Logs/../crashpad"));
        attachment = dir.filePath(QStringLiteral("run.vxlog"));
        QFile log(attachment);
        // Open to others on purpose, so that a copy which kept this mode would show up in the
        // check of the report folder.
        ASSERT_TRUE(log.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        log.write("[2024-01-01 00:00:00.000,   0.00 ns] [1] Info  | last line before the crash \n");
    }

    // A handler that starts listening once the shell command `before` has run.
    void makeHandlerStartAfter(const QByteArray &before)
    {
        handler = dir.filePath(QStringLiteral("late_handler"));
        QFile script(handler);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // exec keeps the process and its descriptors, so the real handler still finds the client's
        // socket at the number named in its arguments, which "$@" hands on unchanged.
        script.write("#!/bin/sh\n" + before + "\nexec '" CRASHPAD_HANDLER "' \"$@\"\n");
        // The content must be flushed and the file closed first: Linux refuses to execute a file
        // that is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Returns the client's exit code, which means something only when *status is NormalExit.
    int run(const char *mode, QProcess::ExitStatus *status, const QString &url = {})
    {
        QProcess client;
        QStringList arguments{handler, database, attachment, QString::fromLatin1(mode)};
        if (!url.isEmpty())
            arguments.append(url);
        // The shell closes its three standard streams and becomes the client through exec, so the
        // status is the client's own. The "sh" argument fills $0, and "$@" starts with the client
        // program. The client's first new descriptors then get low numbers such as 0 and 1, which
        // the handler's start replaces with /dev/null.
        if (streamsClosed)
            client.start(QStringLiteral("/bin/sh"), QStringList{"-c", "exec \"$@\" <&- >&- 2>&-", "sh", CRASHING_CLIENT} + arguments);
        else
            client.start(QStringLiteral(CRASHING_CLIENT), arguments);
        // Thirty seconds cover the client's own limits: 10 for the handler to get ready and 20 for
        // it to write the report.
        EXPECT_TRUE(client.waitForFinished(30000));
        *status = client.exitStatus();
        return client.exitCode();
    }

    QTemporaryDir dir;
    bool streamsClosed = false;
    // makeHandlerStartAfter replaces this with its script, so it has to be called before the
    // client is started.
    QString handler = QStringLiteral(CRASHPAD_HANDLER);
    QString database;
    QString attachment;
};

TEST_P(CrashReport, CrashWritesReportWithStackAnnotationsAndLog)
{
    const CrashCase &crash = GetParam();
    // The client crashes during this second, and its records wait in the socket. The handler's
    // ready byte then arrives ahead of the one for the written report, and the client has to read
    // past it.
    if (crash.handlerStartsLate)
        makeHandlerStartAfter("sleep 1");
    streamsClosed = crash.streamsClosed;
    QProcess::ExitStatus status{};
    run(crash.mode, &status);
    // After the report the client must still die from its signal, not exit with a code.
    EXPECT_EQ(status, QProcess::CrashExit);

    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
    ASSERT_TRUE(db);
    const auto reports = db->Reports();
    ASSERT_EQ(reports.size(), 1u);
    const QString folder = QString::fromStdString(reports.front().value());
    const QJsonObject report = readJson(folder + QStringLiteral("/report.json"));

    EXPECT_EQ(report.value(QStringLiteral("signalName")).toString(), QLatin1String(crash.signalName));
    QStringList functions;
    for (const QJsonValue &frame : report.value(QStringLiteral("frames")).toArray())
        functions.append(frame.toObject().value(QStringLiteral("function")).toString());
    EXPECT_TRUE(functions.join(QLatin1Char('\n')).contains(QLatin1String(crash.function)))
        << functions.join(QLatin1Char('\n')).toStdString();
    // The caller's frame shows that the stack reaches beyond the crashing function.
    EXPECT_TRUE(functions.join(QLatin1Char('\n')).contains(QLatin1String("main+")));

    const QJsonObject annotations = report.value(QStringLiteral("annotations")).toObject();
    EXPECT_EQ(annotations.value(QStringLiteral("appName")).toString(), QStringLiteral("Crash Test"));
    EXPECT_EQ(annotations.value(QStringLiteral("format")).toString(), QStringLiteral("minidump"));
    // The client does send a token among its annotations; it must not end up in the stored report.
    EXPECT_FALSE(annotations.contains(QStringLiteral("token")));

    QFile copy(folder + QStringLiteral("/attachments/run.vxlog"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("last line before the crash"));
    // The log it copies may be open to others; the report is not.
    EXPECT_EQ(openToOthers(database), "");
    // The handler has to end by itself once its client is gone.
    EXPECT_TRUE(waitUntilGone(database));
}

// Names each instance after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReport, ::testing::ValuesIn(kCrashCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An abort that comes while a fault is being reported (a watchdog's, say) waits for the report,
// then ends the process.
TEST_F(CrashReport, SecondCrashSignalDuringTheReportEndsTheClientAfterIt)
{
    const QString go = dir.filePath(QStringLiteral("go"));
    // Holds the handler back until the test creates the file, so the client stays in its signal
    // handler for as long as the test needs.
    makeHandlerStartAfter("until [ -e '" + go.toUtf8() + "' ]; do sleep 0.05; done");
    QProcess client;
    // The early mode is needed: with the plain one, StartHandler would wait for the ready byte and
    // give up before any crash.
    client.start(QStringLiteral(CRASHING_CLIENT), {handler, database, attachment, QStringLiteral("early-segv")});
    // Once it says it is crashing, the client blocks the fault's signal only in its handler,
    // where it waits for the handler program, which waits for `go`.
    const bool reporting = client.waitForReadyRead(20000) && waitUntilBlocking(client.processId(), SIGSEGV);
    // SIGABRT is in the mask of the crash handler, so it stays pending until that handler returns;
    // by then its action is the default one, which ends the process.
    if (reporting)
        ::kill(pid_t(client.processId()), SIGABRT);
    QFile flag(go);
    // Opening creates the file and releases the handler. This comes before the check of
    // `reporting`, so that the shell does not loop on when the earlier wait failed.
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    ASSERT_TRUE(reporting);
    if (!client.waitForFinished(30000)) {
        // A hanging client is ended and reaped here, as FAIL leaves the test at once.
        client.kill();
        client.waitForFinished();
        FAIL() << "the client hangs after the second signal";
    }
    EXPECT_EQ(client.exitStatus(), QProcess::CrashExit);

    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
    ASSERT_TRUE(db);
    const auto reports = db->Reports();
    ASSERT_EQ(reports.size(), 1u);
    const QString folder = QString::fromStdString(reports.front().value());
    // The report is about the first signal, not the one that came during it.
    EXPECT_EQ(readJson(folder + QStringLiteral("/report.json")).value(QStringLiteral("signalName")).toString(),
              QStringLiteral("SIGSEGV"));
    QFile copy(folder + QStringLiteral("/attachments/run.vxlog"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("last line before the crash"));
    EXPECT_TRUE(waitUntilGone(database));
}

// The "exit" mode matches no crash branch, so the client returns 0. The handler sees its socket
// close without crash records and must end without storing anything.
TEST_F(CrashReport, NormalExitLeavesNoReportAndEndsHandler)
{
    QProcess::ExitStatus status{};
    EXPECT_EQ(run("exit", &status), 0);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_TRUE(waitUntilGone(database));
    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->Reports().empty());
}

// The client is gone before the handler program even starts, which leaves it a closed connection
// with nothing but the configuration in it.
TEST_F(CrashReport, HandlerStartedAfterANormalExitMakesNoFolder)
{
    makeHandlerStartAfter("sleep 1");
    QProcess::ExitStatus status{};
    EXPECT_EQ(run("early-exit", &status), 0);
    EXPECT_TRUE(waitUntilGone(database));
    // Checked on the disk directly, since CrashReportDatabase::Initialize would create the folder.
    // The wait above comes first because a handler still running could make it later.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("crashpad"))));
}

// The client opens its pipe without close-on-exec, so a spawned program would inherit it. After
// closing its own write end it reads: 0 means no writer is left, while a handler holding a copy
// makes the non-blocking read fail, and the client exits with 5.
TEST_F(CrashReport, HandlerKeepsNoDescriptorOfTheClient)
{
    QProcess::ExitStatus status{};
    EXPECT_EQ(run("descriptors", &status), 0) << "the handler holds the write end of the client's pipe";
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_TRUE(waitUntilGone(database));
}

// Reads one HTTP request (headers and the body its Content-Length names) and answers status, with
// `headers` (lines ending in CRLF).
QByteArray serveOneRequest(QTcpServer &server, int status, const QByteArray &headers = {})
{
    // An empty result means that nobody connected within 20 seconds.
    if (!server.waitForNewConnection(20000))
        return {};
    QTcpSocket *socket = server.nextPendingConnection();
    QByteArray request;
    qsizetype expected = -1;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // A second without data is no reason to stop; a closed connection is.
        if (!socket->waitForReadyRead(1000) && socket->state() != QAbstractSocket::ConnectedState)
            break;
        request += socket->readAll();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        // The length is looked for once, when the blank line after the headers has arrived.
        // Without a Content-Length, reading goes on until the peer closes or the deadline passes.
        if (headerEnd >= 0 && expected < 0) {
            for (const QByteArray &line : request.left(headerEnd).split('\n')) {
                // Total size of the request: with the blank line found at 200 and a length of 50,
                // the body starts at 204 and the request is complete at 254 bytes. Trimming
                // removes the carriage return that splitting on the line feed leaves.
                if (line.toLower().startsWith("content-length:"))
                    expected = headerEnd + 4 + line.mid(15).trimmed().toLongLong();
            }
        }
        if (expected >= 0 && request.size() >= expected)
            break;
    }
    // The answer goes out even when the request is incomplete, so the other side is not left
    // waiting.
    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\n" + headers
                  + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    socket->waitForBytesWritten(5000);
    socket->disconnectFromHost();
    return request;
}

// Waits until the stored report holds key with a value other than false.
QJsonObject waitForReportKey(const QString &database, const QString &key)
{
    // The handler records the outcome of an upload after the client has ended, so the file has to
    // be read again and again.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
        const auto reports = db ? db->Reports() : std::vector<base::FilePath>{};
        if (!reports.empty()) {
            const QJsonObject report = readJson(QString::fromStdString(reports.front().value()) + QStringLiteral("/report.json"));
            // False counts as not there yet, which lets a caller wait for "uploaded" to turn true.
            // A report caught unreadable gives an empty object and is tried again.
            if (report.contains(key) && report.value(key) != QJsonValue(false))
                return report;
        }
        QThread::msleep(50);
    }
    // Time ran out; the empty object makes a caller's check for an expected value fail.
    return {};
}

// Passing a URL makes the client enable uploads in the database settings before it starts the
// handler.
TEST_F(CrashReport, UploadSendsReportTokenAndLogToTheEndpoint)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/submit/0123456789abcdef/minidump").arg(server.serverPort());
    QProcess::ExitStatus status{};
    run("segv", &status, url);
    EXPECT_EQ(status, QProcess::CrashExit);

    // The server has been listening since before the crash, so a connection made in the meantime
    // waits in its queue.
    const QByteArray request = serveOneRequest(server, 200);
    EXPECT_TRUE(request.startsWith("POST /submit/0123456789abcdef/minidump HTTP/1.1")) << request.left(80).toStdString();
    // The token is left out of the stored report but has to reach the endpoint as a form field.
    EXPECT_TRUE(request.contains("name=\"token\"\r\n\r\n0123456789abcdef"));
    EXPECT_TRUE(request.contains("last line before the crash"));
    // The function name shows that the stack goes along with the upload.
    EXPECT_TRUE(request.contains("crashWithNullWrite"));
    const QJsonObject report = waitForReportKey(database, QStringLiteral("uploaded"));
    EXPECT_TRUE(report.value(QStringLiteral("uploaded")).toBool());
    EXPECT_TRUE(waitUntilGone(database));
}

TEST_F(CrashReport, RefusedUploadKeepsTheReportWithoutTheToken)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/0123456789abcdef/minidump").arg(server.serverPort());
    QProcess::ExitStatus status{};
    run("abort", &status, url);
    serveOneRequest(server, 500);
    const QJsonObject report = waitForReportKey(database, QStringLiteral("uploadError"));
    EXPECT_FALSE(report.value(QStringLiteral("uploaded")).toBool());
    // The same text is the token and a part of the URL path, so this also catches an error message
    // that quotes the URL.
    EXPECT_FALSE(QJsonDocument(report).toJson().contains("0123456789abcdef"));
    EXPECT_TRUE(waitUntilGone(database));
}

// The host lies in a range reserved for documentation, so no real machine is addressed. The exact
// error text tells a refusal by rule from a connection that merely failed.
TEST_F(CrashReport, PlainHttpToAnotherHostIsNeverContacted)
{
    QProcess::ExitStatus status{};
    run("segv", &status, QStringLiteral("http://192.0.2.1/0123456789abcdef/minidump"));
    const QJsonObject report = waitForReportKey(database, QStringLiteral("uploadError"));
    EXPECT_EQ(report.value(QStringLiteral("uploadError")).toString(), QStringLiteral("endpoint refused"));
}

// A redirect is followed only where the endpoint itself could be: not from this machine to plain
// HTTP on another host, which would carry the token and the log in the clear.
TEST_F(CrashReport, RedirectToPlainHttpOnAnotherHostIsNotFollowed)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/0123456789abcdef/minidump").arg(server.serverPort());
    QProcess::ExitStatus status{};
    run("segv", &status, url);
    // Status 307 keeps the method and the body, so following it would post the whole report again
    // to the new host.
    serveOneRequest(server, 307, "Location: http://192.0.2.1/collect\r\n");
    const QJsonObject report = waitForReportKey(database, QStringLiteral("uploadError"));
    EXPECT_EQ(report.value(QStringLiteral("uploadError")).toString(), QStringLiteral("endpoint refused"));
}

TEST(CrashReportDatabase, FolderThatCannotBeCreatedGivesNoDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file in place of the parent folder makes creation fail whatever rights the test
    // runs with, root included.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(crashpad::CrashReportDatabase::Initialize(base::FilePath(blocker.fileName().toStdString() + "/db")));

    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(dir.filePath(QStringLiteral("db")).toStdString()));
    ASSERT_TRUE(db);
    // Starts as the opposite of the default, so the check below passes only if the stored value
    // was really read.
    bool enabled = true;
    ASSERT_TRUE(db->GetSettings()->GetUploadsEnabled(&enabled));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(db->GetSettings()->SetUploadsEnabled(true));
    ASSERT_TRUE(db->GetSettings()->GetUploadsEnabled(&enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(openToOthers(dir.filePath(QStringLiteral("db"))), "");
}

// Both folders exist with mode 0705 before the database is opened, so creating them privately is
// not enough: Initialize has to narrow them. The final check also covers the settings file it
// adds.
TEST(CrashReportDatabase, FolderLeftOpenIsClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("db"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/reports")));
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(path, open) && QFile::setPermissions(path + QStringLiteral("/reports"), open));
    ASSERT_TRUE(crashpad::CrashReportDatabase::Initialize(base::FilePath(path.toStdString())));
    EXPECT_EQ(openToOthers(path), "");
}

// A link may lead to a folder shared on purpose: its mode stays, what the database adds is private.
TEST(CrashReportDatabase, LinkedFolderKeepsItsMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // A typical shared mode: group write plus the set-group-ID bit. chmod is called directly
    // because Qt's permission flags cannot express that bit.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    const QString path = dir.filePath(QStringLiteral("db"));
    ASSERT_TRUE(QFile::link(shared, path));
    ASSERT_TRUE(crashpad::CrashReportDatabase::Initialize(base::FilePath(path.toStdString())));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &info), 0);
    // The mask drops the file type and keeps the permission and special bits, so a lost
    // set-group-ID bit is noticed too.
    EXPECT_EQ(info.st_mode & 07777, mode_t(02775));
    // The reports folder is created inside the link's target and must be private although its
    // parent is not.
    EXPECT_EQ(openToOthers(shared + QStringLiteral("/reports")), "");
}

} // namespace
