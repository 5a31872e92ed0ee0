/*
 * Exercises a log writer through Qt's message handler and checks what reaches the disk and
 * standard error: line format, pruning, file names, permissions, escaping and echo. The fixture
 * names a log folder inside a temporary directory; start() opens a log there and routes Qt
 * messages to it, and the tests read the result back with readLines(), often matching it against
 * kLine. The message handler is process-wide, so it is reset after every test. Tables of cases
 * drive the parameterized tests, and POSIX calls serve where modes or descriptors matter.
 */
#include <gtest/gtest.h>

#include "casenames.h"
#include "qtprinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vlogger.h"

namespace {

// Captures, in order: time, delta, unit, thread id in hex, level, and the rest of the line. Delta,
// unit and level have fixed widths, so columns line up: a zero delta is "  0.00" plus "ns", and
// Info and Warn carry a trailing space to match the five letters of Error and Fatal.
const QRegularExpression kLine(QStringLiteral(
    R"(^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}), ([ \d]{2}\d\.\d\d) ([ μnmshd]{2})\] \[([0-9a-f]+)\] (Info |Warn |Error|Fatal) \| (.*)$)"));

// A file that can't be opened gives an empty list, the same as an empty file, so tests can expect
// zero lines where no log could be created.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The final newline makes split() return an extra empty entry: "a\nb\n" gives "a", "b" and "".
    // Only that one is dropped, so a blank line within the log still counts.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Installs the log writer for one test and restores Qt's default handler afterwards.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the path is set here. The folder doesn't exist yet, so tests that need content in
        // it before the logger starts create it themselves.
        logDir = dir.filePath(QStringLiteral("Logs"));
    }
    void TearDown() override { qInstallMessageHandler(nullptr); }

    void start()
    {
        // Nothing is echoed, which keeps the test output free of log lines. The log is opened
        // before the handler is installed, so the first message already has a file to go to.
        VLogger::initialize(logDir, LogEcho::None);
        qInstallMessageHandler(VLogger::logHandler);
    }

    QTemporaryDir dir;
    QString logDir;
};

// Seven messages go in and five lines come out: the debug message and the QQuickImage decoding
// error are dropped.
TEST_F(LoggerTest, WritesOneLinePerMessageInTheLineFormat)
{
    start();
    qInfo() << "plain info";
    qDebug() << "debug is dropped";
    // The placeholders arrive as message text. They would be replaced if the line were built by
    // chained QString::arg() calls with the message filled in early.
    qWarning("a warning with %s", "%1 and %6 kept");
    qCritical() << "a critical";
    qInfo("QML QQuickImage: Error decoding: file.png");
    QMessageLogger("source.qml", 42, "onClicked").info("with context");
    QMessageLogger("source.qml", 7, nullptr).info("without function");

    const QStringList lines = readLines(VLogger::currentLogFile());
    // Must be an ASSERT, since the loop below uses the line index to read the five-entry table.
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    struct Expected { const char *level; const char *rest; };
    // The message is followed by one space, and a source suffix adds another before its bar, hence
    // the two spaces. Without a function name the suffix ends after the line number.
    const Expected expected[] = {
        {"Info ", "plain info "},
        {"Warn ", "a warning with %1 and %6 kept "},
        {"Error", "a critical "},
        {"Info ", "with context  | (source.qml:42, onClicked)"},
        {"Info ", "without function  | (source.qml:7)"},
    };
    for (int i = 0; i < lines.size(); ++i) {
        const auto match = kLine.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(5), QLatin1String(expected[i].level));
        EXPECT_EQ(match.captured(6), QString::fromUtf8(expected[i].rest));
        // The messages were logged from this thread, so its own id in hex is the expected one.
        EXPECT_EQ(match.captured(4), QString::number(quintptr(QThread::currentThreadId()), 16));
    }
}

// The delta counts from the previous line of the same thread, so a thread's first line has nothing
// to measure from and shows zero.
TEST_F(LoggerTest, FirstLineOfEachThreadShowsZeroDelta)
{
    start();
    QThread *thread = QThread::create([] { qInfo() << "from a new thread"; });
    thread->start();
    ASSERT_TRUE(thread->wait(5000));
    delete thread;
    const QStringList lines = readLines(VLogger::currentLogFile());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(",   0.00 ns] "))) << lines[0].toStdString();
}

// Eight threads write 300 lines each, and the file must hold exactly 2400 whole lines.
TEST_F(LoggerTest, LinesFromManyThreadsNeverInterleave)
{
    start();
    constexpr int threads = 8;
    constexpr int perThread = 300;
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([t] {
            // Thread 2 writes 200 times the letter c. One letter per thread makes a fragment from
            // another thread visible inside a line.
            const QString payload(200, QLatin1Char('a' + t));
            for (int i = 0; i < perThread; ++i)
                qInfo().noquote() << QStringLiteral("T%1 #%2").arg(t).arg(i) << payload;
        }));
        workers.back()->start();
    }
    for (QThread *worker : workers) {
        ASSERT_TRUE(worker->wait(20000));
        delete worker;
    }
    const QStringList lines = readLines(VLogger::currentLogFile());
    ASSERT_EQ(lines.size(), threads * perThread);
    // The back-reference demands 199 more copies of the first letter, so a cut or mixed payload
    // doesn't match.
    const QRegularExpression body(QStringLiteral(R"(^T(\d) #\d+ ([a-h])\2{199} $)"));
    for (const QString &line : lines) {
        const auto match = kLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const auto content = body.match(match.captured(6));
        ASSERT_TRUE(content.hasMatch()) << line.toStdString();
        // Ties the letter to the thread number: T2 must carry c, or the head of one line was
        // joined to the payload of another.
        EXPECT_EQ(content.captured(2).at(0), QLatin1Char('a' + content.captured(1).toInt()));
    }
}

// Creates a small file with a chosen modification time. A failed ASSERT here is recorded but
// returns only from this helper, so the calling test goes on.
void touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    // Flushed before the time is set, because buffered data written at close would set the
    // modification time to now again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

struct PruneCase
{
    // Becomes part of the test name, so it is limited to letters, digits and underscores.
    const char *name;
    int existing;
    int deleted;
    const char *other; // older than every log, and no log of ours
};

// Ten old logs may stay, so eleven lose one and twelve lose two. The upper-case extension must not
// count as a log, even though it differs from one only by case.
const PruneCase kPruneCases[] = {
    {"none_yet", 0, 0, "notes.txt"},
    {"ten", 10, 0, "notes.txt"},
    {"eleven", 11, 1, "notes.txt"},
    {"twelve", 12, 2, "notes.txt"},
    {"eleven_and_upper_case_extension", 11, 1, "Support-ticket.VXLOG"},
};

class Pruning : public LoggerTest, public ::testing::WithParamInterface<PruneCase> {};

// With twelve old logs, old-00 and old-01 go, old-02 to old-11 stay, and the new log makes eleven.
TEST_P(Pruning, KeepsTheTenNewestOldFilesPlusTheNewOne)
{
    const PruneCase &c = GetParam();
    if (c.existing > 0) {
        ASSERT_TRUE(QDir().mkpath(logDir));
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        // The files are a minute apart and the lowest number is the oldest, so the deleted ones
        // must be exactly those with an index below c.deleted.
        for (int i = 0; i < c.existing; ++i)
            touch(QStringLiteral("%1/old-%2.vxlog").arg(logDir).arg(i, 2, 10, QLatin1Char('0')), base.addSecs(i * 60));
        // A day older than the oldest log, so it would be the first to go if it were taken for
        // one.
        touch(logDir + QLatin1Char('/') + QString::fromLatin1(c.other), base.addDays(-1));
    }
    start();

    const QDir folder(logDir);
    ASSERT_TRUE(folder.exists());
    // The case-sensitive filter keeps Support-ticket.VXLOG out of the count.
    EXPECT_EQ(int(folder.entryList({QStringLiteral("*.vxlog")}, QDir::Files | QDir::CaseSensitive).size()),
              c.existing - c.deleted + 1);
    for (int i = 0; i < c.existing; ++i) {
        const bool kept = folder.exists(QStringLiteral("old-%1.vxlog").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(kept, i >= c.deleted) << "old file " << i;
    }
    if (c.existing > 0) {
        EXPECT_TRUE(folder.exists(QString::fromLatin1(c.other)));
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, Pruning, ::testing::ValuesIn(kPruneCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A later start prunes by age, but never the log of a process still running, however old.
TEST_F(LoggerTest, PruningKeepsTheLogOfARunningLogger)
{
    start();
    const QString live = VLogger::currentLogFile();
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    // One more than the limit, so exactly one old log has to go, and that must be old-00.
    for (int i = 0; i < VLogger::maxLogFiles + 1; ++i)
        touch(QStringLiteral("%1/old-%2.vxlog").arg(logDir).arg(i, 2, 10, QLatin1Char('0')), base.addSecs(i * 60));
    {
        // Opened for appending because plain write mode would truncate the live log. Its time is
        // set a day before the oldest file, so pruning by age alone would pick it first.
        QFile file(live);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(file.setFileTime(base.addDays(-1), QFileDevice::FileModificationTime));
    }
    VLogger::cleanLogs(logDir, false);

    EXPECT_TRUE(QFileInfo::exists(live));
    const QStringList left = QDir(logDir).entryList({QStringLiteral("*.vxlog")}, QDir::Files);
    // The limit applies to the old logs; the live one comes on top.
    EXPECT_EQ(left.size(), VLogger::maxLogFiles + 1) << left.join(' ').toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("old-00.vxlog")));
}

TEST_F(LoggerTest, StartsInTheSameSecondGetCountersAndNeverTruncate)
{
    // Retried if the clock moves to the next second in the middle.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QDir(logDir).removeRecursively();
        // Has to follow the logger's own naming, where the seconds have no leading zero: 5, not
        // 05.
        const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-s"));
        ASSERT_TRUE(QDir().mkpath(logDir));
        {
            QFile other(logDir + QLatin1Char('/') + stem + QStringLiteral(".vxlog"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            // Stands for a log that another process opened in the same second. The name is taken,
            // so the logger must move on to -1 and then -2, and this content must survive.
            other.write("another process\n");
        }
        VLogger::initialize(logDir, LogEcho::None);
        const QString first = QFileInfo(VLogger::currentLogFile()).fileName();
        VLogger::initialize(logDir, LogEcho::None);
        const QString second = QFileInfo(VLogger::currentLogFile()).fileName();
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-s"));
        // The expected names hold only if both starts fell within the second of the stem;
        // otherwise the folder is emptied and the attempt repeated.
        if (after != stem)
            continue;
        EXPECT_EQ(first, stem + QStringLiteral("-1.vxlog"));
        EXPECT_EQ(second, stem + QStringLiteral("-2.vxlog"));
        QFile other(logDir + QLatin1Char('/') + stem + QStringLiteral(".vxlog"));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("another process\n"));
        return;
    }
    FAIL() << "clock kept crossing second boundaries";
}

// Permission bits including set-user-ID, set-group-ID and sticky, or 0 if stat() fails, which
// matches no mode expected here. stat() follows links, so a link reports the mode of its target.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(LoggerTest, LogsAreReadableByTheUserOnly)
{
    // A folder left open by an earlier version is closed as well.
    ASSERT_TRUE(QDir().mkpath(logDir));
    // Set explicitly because the mode mkpath() gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(logDir).constData(), 0755), 0);
    start();
    qInfo() << "/home/someone/private/photo.jpg";
    EXPECT_EQ(modeOf(logDir), mode_t(0700));
    EXPECT_EQ(modeOf(VLogger::currentLogFile()), mode_t(0600));
}

struct KeptModeCase
{
    const char *name;
    bool link; // the log folder is a link to a folder; else a plain file stands in its place
    mode_t mode;
};

// The leading 2 in 02775 is the set-group-ID bit, which must survive along with the group's
// access.
const KeptModeCase kKeptModeCases[] = {
    {"link_to_group_shared_folder", true, 02775},
    {"plain_file", false, 0644},
};

class KeptMode : public LoggerTest, public ::testing::WithParamInterface<KeptModeCase> {};

// Only a real folder is closed: a link may lead to a folder shared on purpose.
TEST_P(KeptMode, WhatIsNoRealLogFolderKeepsItsMode)
{
    const KeptModeCase &c = GetParam();
    // The object whose mode must not change: the folder behind the link, or the plain file at the
    // log path itself.
    const QString target = c.link ? dir.filePath(QStringLiteral("shared")) : logDir;
    if (c.link) {
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QFile::link(target, logDir));
    } else {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
    start();
    qInfo() << "a line";
    EXPECT_EQ(modeOf(target), c.mode);
    // Through the link the line is written as usual. Under a plain file no log can be created, so
    // readLines() returns nothing, and logging must still not fail.
    EXPECT_EQ(readLines(VLogger::currentLogFile()).size(), c.link ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptMode, ::testing::ValuesIn(kKeptModeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EscapeCase
{
    const char *name;
    const char16_t *message;
    const char16_t *written;
};

// Controls up to U+00FF become two hex digits and U+2028 four, while line feed and carriage return
// get their short forms. Unescaped, the second half of the first case would read as a log line of
// its own. Tabs, other scripts and a backslash already in the text stay as they are.
const EscapeCase kEscapeCases[] = {
    {"line_feed", u"a.jpg\n[2024-01-01 00:00:00.000,   0.00 ns] [1] Info  | forged", u"a.jpg\\n[2024-01-01 00:00:00.000,   0.00 ns] [1] Info  | forged"},
    {"carriage_return", u"a\rb.jpg", u"a\\rb.jpg"},
    {"terminal_escape", u"\x1b[2Ka.jpg", u"\\x1b[2Ka.jpg"},
    {"delete_and_c1", u"a\x7f\u0085.jpg", u"a\\x7f\\x85.jpg"},
    {"line_separator", u"a\u2028b.jpg", u"a\\u2028b.jpg"},
    {"tab_and_text_kept", u"a\tb \u5199\u771f \\n.jpg", u"a\tb \u5199\u771f \\n.jpg"},
};

class Escaping : public LoggerTest, public ::testing::WithParamInterface<EscapeCase>
{
};

// Sends the same text through the stream and the printf style, since both must come out escaped by
// the handler.
TEST_P(Escaping, ControlCharactersInMessagesAreWrittenEscapedOnOneLine)
{
    start();
    const QString message = QString::fromUtf16(GetParam().message);
    // Without noquote() QDebug would quote and escape the string itself, and the test would no
    // longer show what the handler does.
    qInfo().noquote() << "[CLI] Loading file:" << message;
    qInfo("[CLI] %s", qUtf8Printable(message));
    const QStringList lines = readLines(VLogger::currentLogFile());
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    const QString written = QString::fromUtf16(GetParam().written);
    EXPECT_EQ(kLine.match(lines[0]).captured(6), "[CLI] Loading file: " + written + " ");
    EXPECT_EQ(kLine.match(lines[1]).captured(6), "[CLI] " + written + " ");
}

INSTANTIATE_TEST_SUITE_P(Names, Escaping, ::testing::ValuesIn(kEscapeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoggerTest, UnwritableFolderKeepsRunningAndNamesTheFile)
{
    // A regular file as parent makes creating the folder fail whatever the user's rights, which
    // removing write permission wouldn't do for root.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    logDir = blocker.fileName() + QStringLiteral("/Logs");
    start();
    qInfo() << "goes nowhere";
    EXPECT_TRUE(VLogger::currentLogFile().startsWith(logDir));
    EXPECT_FALSE(QFileInfo::exists(VLogger::currentLogFile()));
}

// What the process writes to standard error while `write` runs.
QString standardErrorOf(const std::function<void()> &write)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    // Text buffered earlier still belongs to the old destination, so it has to leave before the
    // descriptor is switched.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirects the descriptor rather than the stream, so output through stderr and direct writes
    // to the descriptor are both caught.
    dup2(file, STDERR_FILENO);
    close(file);
    write();
    // Flushed while the descriptor still points to the file; later, the rest would land on the
    // real standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(QString::fromLocal8Bit(path));
    return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
}

struct EchoCase
{
    const char *name;
    LogEcho echo;
    std::vector<const char *> shown;
};

// The window case expects nothing because none of the three messages is fatal.
const EchoCase kEchoCases[] = {
    {"batch_tool", LogEcho::None, {}},
    {"window", LogEcho::Fatal, {}},
    {"log_option", LogEcho::All, {"some info", "a warning", "an error"}},
};

class Echo : public LoggerTest, public ::testing::WithParamInterface<EchoCase>
{
};

// The file gets every line whatever the terminal shows.
TEST_P(Echo, StandardErrorShowsTheChosenLevels)
{
    const QString shown = standardErrorOf([&] {
        VLogger::initialize(logDir, GetParam().echo);
        qInstallMessageHandler(VLogger::logHandler);
        qInfo("some info");
        qWarning("a warning");
        qCritical("an error");
        // Removed inside the capture, so the file and the captured text cover just these three
        // messages.
        qInstallMessageHandler(nullptr);
    });
    EXPECT_EQ(readLines(VLogger::currentLogFile()).size(), 3);
    int lines = 0;
    for (const char *text : {"some info", "a warning", "an error"}) {
        // Compares the texts, as equal literals needn't share an address.
        const bool expected = std::find_if(GetParam().shown.begin(), GetParam().shown.end(), [&](const char *s) {
                                  return QLatin1String(s) == QLatin1String(text);
                              }) != GetParam().shown.end();
        EXPECT_EQ(shown.contains(QLatin1String(text)), expected) << text << " in " << shown.toStdString();
        lines += expected ? 1 : 0;
    }
    // Counts separators to catch extra lines that the searches above wouldn't notice.
    EXPECT_EQ(shown.count(QLatin1String(" | ")), lines) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Levels, Echo, ::testing::ValuesIn(kEchoCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The one line a window launch leaves on its terminal: the message that ends it.
TEST_F(LoggerTest, AWindowTerminalShowsTheFatalMessage)
{
    // The statement runs in a child process, because qFatal() ends it. The pattern is matched
    // against the child's standard error, and the handler installed there doesn't affect this
    // process.
    EXPECT_DEATH(
        {
            VLogger::initialize(logDir, LogEcho::Fatal);
            qInstallMessageHandler(VLogger::logHandler);
            qFatal("cannot go on");
        },
        "Fatal \\| cannot go on");
}

} // namespace
