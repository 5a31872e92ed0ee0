/*
 * Checks how desktop entries turn into running programs and how the end of a process is noticed.
 * Command lines go straight to parseExecValue; the launch tests install an entry, look it up with
 * urlForApplication, start it through openUrls and question the application object they get back.
 * The last group runs two wait functions against a real child process. Where a child has to stay
 * alive it waits for a stop file, so the test decides when it ends, and results that arrive later
 * are polled with eventually.
 */
#include <workspace/runningapplication.h>
#include <workspace/workspace.h>

#include "desktopentry.h"
#include "processend.h"

#include <casenames.h>
#include <fakeeditor.h>
#include <timekeeper/processstart.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct ExecCase
{
    const char *name;
    const char *value;
    QStringList expected; // empty: no command
};

// Two rounds of unescaping apply: the four backslashes in "a\\\\b" become two as a string value,
// then one inside the quotes, giving a\b. A bare program name is accepted, but one with a folder
// must be absolute.
const ExecCase kExecCases[] = {
    {"plain", "varnel-lumvex %F", {"varnel-lumvex"}},
    {"fixed_arguments", "/opt/app --flag value %U", {"/opt/app", "--flag", "value"}},
    {"quoted_with_escapes", R"("/opt/my app/run" "say \"hi\"" "a\\\\b")", {"/opt/my app/run", R"(say "hi")", R"(a\b)"}},
    {"string_escape_space_quoted", R"("/opt/my\sapp")", {"/opt/my app"}},
    {"percent_literal", "run 100%% %f", {"run", "100%"}},
    {"quoted_field_code_kept", R"(run "%f")", {"run", "%f"}},
    {"quoted_percent_literal", R"("/opt/sp ace%%x/run" "50%%" %F)", {"/opt/sp ace%x/run", "50%"}},
    {"relative_program_path", "relpfx/bin/varnel-lumvex %F", {}},
    {"only_field_code", "%F", {}},
    {"unterminated_quote", R"("/opt/app)", {}},
    {"empty", "", {}},
};

class ExecValue : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecValue, GivesProgramAndFixedArguments)
{
    const ExecCase &c = GetParam();
    const std::optional<QStringList> command = parseExecValue(QString::fromUtf8(c.value));
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(command.has_value());
    } else {
        // Stops here when there is no command, since the next line dereferences it.
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(*command, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExecValue, ::testing::ValuesIn(kExecCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Waits (bounded) until `condition` holds.
template<typename Condition>
bool eventually(Condition condition)
{
    const QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(10);
    // Asks once more, so a condition that came true during the last sleep still counts. It is
    // therefore called again after succeeding and must stay true.
    return condition();
}

// Another process than the launch: the fake application waiting until `stopFile` exists.
void startWaiting(QProcess &process, const QString &stopFile)
{
    process.start(QStringLiteral(FAKE_EDITOR), {QStringLiteral("--until"), stopFile});
    // A failed ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(process.waitForStarted(10000));
}

// Ends a process started by startWaiting.
void stop(QProcess &process, const QString &stopFile)
{
    // Opening for writing creates the file, and its existence alone is the signal; nothing has to
    // be written.
    QFile(stopFile).open(QIODevice::WriteOnly);
    EXPECT_TRUE(process.waitForFinished(20000));
}

// The fake application's report that `process`, under the start time `startTicks`, took its launch.
QString handOverReport(const QProcess &process, std::uint64_t startTicks)
{
    // Process ids are reused, so the id is paired with the start time, as in "4242 98765".
    return QStringLiteral("%1 %2").arg(process.processId()).arg(startTicks);
}

using WorkspaceLaunch = FakeEditorTest;

TEST_F(WorkspaceLaunch, FindsTheApplicationByItsIdentifierOnly)
{
    install(QStringLiteral("com.example.Finder"), {});
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QStringLiteral("/com.example.Finder.desktop");
    EXPECT_EQ(Workspace::shared().urlForApplication(QStringLiteral("com.example.Finder")), QUrl::fromLocalFile(entry));
    EXPECT_TRUE(Workspace::shared().urlForApplication(QStringLiteral("com.example.Missing")).isEmpty());
    // Pasted into a path, this would lead back to the installed entry; an identifier must not work
    // as a path.
    EXPECT_TRUE(Workspace::shared().urlForApplication(QStringLiteral("../applications/com.example.Finder")).isEmpty());
}

TEST_F(WorkspaceLaunch, PassesArgumentsThenUrlsWithoutAShell)
{
    install(QStringLiteral("com.example.Args"), {"--record", record, "--outputs", "0"});
    // A shell would split this name at the space and the semicolon and expand the $(x); it has to
    // arrive as one argument.
    const QString spaced = path("a b;$(x).tif");
    const QList<QUrl> urls{QUrl::fromLocalFile(spaced), QUrl(QStringLiteral("-rf")),
                           QUrl(QStringLiteral("varnel:/editor/Apple%20Photos"))};

    auto application = Workspace::shared().openUrls(
        urls, Workspace::shared().urlForApplication(QStringLiteral("com.example.Args")),
        {{QStringLiteral("--editor=\"Capture One\"")}});
    ASSERT_TRUE(application);
    ASSERT_TRUE(eventually([&] { return application->isTerminated(); }));

    // The quotes in the extra argument survive, "-rf" becomes an absolute path that cannot be read
    // as an option, and the URL that names no file keeps its %20.
    EXPECT_EQ(recordedArguments(record),
              QStringList({"--editor=\"Capture One\"", spaced, QDir::current().absoluteFilePath("-rf"),
                           "varnel:/editor/Apple%20Photos"}));
}

TEST_F(WorkspaceLaunch, ObserversHearTheTerminationOnceUnlessRemoved)
{
    install(QStringLiteral("com.example.Wait"), {"--until", stopFile});
    auto application = Workspace::shared().openUrls(
        {}, Workspace::shared().urlForApplication(QStringLiteral("com.example.Wait")), {});
    ASSERT_TRUE(application);
    EXPECT_GT(application->processIdentifier(), 0);

    // Atomic because the observer runs on another thread while this one sleeps in eventually.
    std::atomic<int> kept{0};
    std::atomic<int> removed{0};
    int owner = 0;
    int other = 0;
    // Removing itself from inside the callback must work without blocking. The address of `owner`
    // serves only as the key.
    application->addTerminationObserver(&owner, [&](RunningApplication &sender) {
        ++kept;
        sender.removeTerminationObserver(&owner);
    });
    application->addTerminationObserver(&other, [&](RunningApplication &) { ++removed; });
    application->removeTerminationObserver(&other);
    EXPECT_FALSE(application->isTerminated());

    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(eventually([&] { return kept == 1; }));
    // The state has to be set before observers are told, so it must already be true once `kept` is
    // 1.
    EXPECT_TRUE(application->isTerminated());
    EXPECT_EQ(removed, 0);

    // Observing an application that has already ended answers at once.
    int late = 0;
    // A plain int is enough here: the callback has to run before addTerminationObserver returns.
    application->addTerminationObserver(&late, [&](RunningApplication &) { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_EQ(kept, 1);
}

TEST_F(WorkspaceLaunch, ApplicationKeepsNoDescriptorOfTheHost)
{
    install(QStringLiteral("com.example.Hold"), {"--until", stopFile});
    // Made without close-on-exec, so an ordinary fork and exec would hand both ends to the
    // application.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto application = Workspace::shared().openUrls(
        {}, Workspace::shared().urlForApplication(QStringLiteral("com.example.Hold")), {});
    ::close(ends[1]);
    ASSERT_TRUE(application);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    // With our write end closed, 0 (end of file) means that nobody else holds one. If the
    // application did, the non-blocking read would give -1 instead of hanging.
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "the application holds the write end";
    ::close(ends[0]);
    // Still running, so the end of file above did not come from its exit.
    EXPECT_FALSE(application->isTerminated());
}

// A launch that handed its URLs to a running instance ends at once; the application is that
// instance, until it ends.
TEST_F(WorkspaceLaunch, FollowsTheRunningInstanceThatTookTheLaunchOver)
{
    QProcess instance;
    const QString instanceStop = path(QStringLiteral("instance-stop"));
    ASSERT_NO_FATAL_FAILURE(startWaiting(instance, instanceStop));
    const std::uint64_t started = timekeeper::processStartTicks(pid_t(instance.processId()));
    // The launched process only reports `instance` as the one that took over; the two are separate
    // processes.
    install(QStringLiteral("com.example.HandOver"), {"--handed-over-to", handOverReport(instance, started)});
    auto application = Workspace::shared().openUrls(
        {}, Workspace::shared().urlForApplication(QStringLiteral("com.example.HandOver")), {});
    ASSERT_TRUE(application);
    std::atomic<int> terminations{0};
    application->addTerminationObserver(&terminations, [&](RunningApplication &) { ++terminations; });

    // The identifier moves from the launched process to the instance once the report has been
    // taken in.
    ASSERT_TRUE(eventually([&] { return application->processIdentifier() == instance.processId(); }));
    // Time for a wrongly ended wait to show.
    QThread::msleep(300);
    EXPECT_FALSE(application->isTerminated());
    EXPECT_EQ(terminations, 0);

    stop(instance, instanceStop);
    EXPECT_TRUE(eventually([&] { return terminations == 1; }));
    EXPECT_TRUE(application->isTerminated());
}

// The reported instance has ended: a later process runs under its id (another start time), or the
// report gives no start time. The application has terminated; the later process is not followed.
TEST_F(WorkspaceLaunch, IsTerminatedWhenTheReportedInstanceHasEnded)
{
    QProcess later;
    const QString laterStop = path(QStringLiteral("later-stop"));
    ASSERT_NO_FATAL_FAILURE(startWaiting(later, laterStop));
    const std::uint64_t started = timekeeper::processStartTicks(pid_t(later.processId()));
    // Zero would mean that no start time was found, and `started - 1` below would wrap around.
    ASSERT_NE(started, 0u);
    // The first report has the right id but a start time one tick too early, as if an earlier
    // process had owned the id; the second has the id alone.
    for (const QString &report : {handOverReport(later, started - 1), QString::number(later.processId())}) {
        SCOPED_TRACE(report.toStdString());
        install(QStringLiteral("com.example.Ended"), {"--handed-over-to", report});
        auto application = Workspace::shared().openUrls(
            {}, Workspace::shared().urlForApplication(QStringLiteral("com.example.Ended")), {});
        ASSERT_TRUE(application);
        EXPECT_TRUE(eventually([&] { return application->isTerminated(); }));
        // The reported id is still given, although the process now running under it is not
        // followed.
        EXPECT_EQ(application->processIdentifier(), later.processId());
    }
    // Shows that the termination was not caused by this process ending.
    EXPECT_EQ(later.state(), QProcess::Running);
    stop(later, laterStop);
}

TEST_F(WorkspaceLaunch, ReportsAnApplicationThatCannotStart)
{
    install(QStringLiteral("com.example.Gone"), {}, path("no-such-program"));
    QString error;
    auto application = Workspace::shared().openUrls(
        {}, Workspace::shared().urlForApplication(QStringLiteral("com.example.Gone")), {}, &error);
    EXPECT_FALSE(application);
    EXPECT_TRUE(error.contains("no-such-program")) << error.toStdString();

    // Cleared so that the check below cannot pass on the message of the first failure.
    error.clear();
    EXPECT_FALSE(Workspace::shared().openUrls({}, QUrl::fromLocalFile(path("none.desktop")), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// An application named without a folder is taken from an absolute folder of PATH, never from a
// relative one, which would name a folder under whatever the current folder is.
TEST_F(WorkspaceLaunch, ProgramNamedAloneIsTakenFromAbsoluteSearchFoldersOnly)
{
    const QString started = path("started");
    QDir(folder.path()).mkdir("bin");
    QFile script(path("bin/varnel-planted"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started > '" + QFile::encodeName(started) + "'\n");
    // Closed before the launch: the content must be on disk, and Linux refuses to execute a file
    // that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    install(QStringLiteral("com.example.Planted"), {}, QStringLiteral("varnel-planted"));
    const QUrl entry = Workspace::shared().urlForApplication(QStringLiteral("com.example.Planted"));
    const QString before = QDir::currentPath();
    const QByteArray searchPath = qgetenv("PATH");
    // From this folder the relative "bin" in PATH leads to the planted script, so only the rule
    // against relative folders can keep it from starting.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    QString error;
    qputenv("PATH", "bin:" + searchPath);
    auto relative = Workspace::shared().openUrls({}, entry, {}, &error);
    qputenv("PATH", QFile::encodeName(path("bin")) + ":" + searchPath);
    // No error string is passed, which leaves the message of the relative attempt for the check
    // below.
    auto absolute = Workspace::shared().openUrls({}, entry, {});
    // Search path and current folder are process-wide, so they are restored before any check can
    // leave the test early.
    qputenv("PATH", searchPath);
    QDir::setCurrent(before);

    EXPECT_FALSE(relative);
    EXPECT_TRUE(error.contains("varnel-planted")) << error.toStdString();
    ASSERT_TRUE(absolute);
    ASSERT_TRUE(eventually([&] { return absolute->isTerminated(); }));
    // The script's own mark proves that it ran, beyond openUrls returning an application.
    EXPECT_TRUE(QFile::exists(started));
}

// One way of blocking until the process with this id and start time has ended. Each test runs with
// both ways, which must behave alike.
struct ProcessEndCase
{
    const char *name;
    void (*watch)(qint64 processId, std::uint64_t startTicks);
};

const ProcessEndCase kProcessEndCases[] = {
    {"pidfd", waitForProcessEnd},
    {"proc_polling", pollForProcessEnd},
};

// A process to watch, and the watch of it on a thread of its own.
class ProcessEnd : public ::testing::TestWithParam<ProcessEndCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(startWaiting(process, stopFile));
        startTicks = timekeeper::processStartTicks(pid_t(process.processId()));
        ASSERT_NE(startTicks, 0u);
    }
    void TearDown() override
    {
        // A test may have stopped the process already, and waiting for a finished QProcess returns
        // false, which would fail `stop`.
        if (process.state() != QProcess::NotRunning)
            stop(process, stopFile);
    }

    void watch(std::uint64_t recordedStartTicks)
    {
        // Detached, so a watch that never returns fails the test instead of hanging it. Everything
        // is captured by value, since such a thread may outlive the fixture.
        std::thread([watch = GetParam().watch, processId = process.processId(), recordedStartTicks,
                     returned = returned] {
            watch(processId, recordedStartTicks);
            *returned = true;
        }).detach();
    }

    // Declared before `stopFile`, whose initialiser needs the folder.
    QTemporaryDir folder;
    const QString stopFile = folder.filePath(QStringLiteral("stop"));
    QProcess process;
    std::uint64_t startTicks = 0;
    // Shared with the watching thread, which can still set it after the fixture is gone.
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);
};

TEST_P(ProcessEnd, ReturnsOnceTheProcessHasEnded)
{
    watch(startTicks);
    // Gives a watch that returns too early time to show.
    QThread::msleep(300);
    EXPECT_FALSE(*returned);
    stop(process, stopFile);
    EXPECT_TRUE(eventually([&] { return bool(*returned); }));
}

// The process under the id is not the one whose id was learnt: that one has ended.
TEST_P(ProcessEnd, ReturnsAtOnceWhenTheIdNamesALaterProcess)
{
    // One tick earlier stands for a former owner of the id.
    watch(startTicks - 1);
    EXPECT_TRUE(eventually([&] { return bool(*returned); }));
    EXPECT_EQ(process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Watches, ProcessEnd, ::testing::ValuesIn(kProcessEndCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
