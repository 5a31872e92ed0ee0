// The action run against the fake application: launch, polling, progress and the result list.
#include <captureoneplugin/lumvexplugin.h>

#include <fakeeditor.h>
#include <messagecapture.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);

struct Progress
{
    int done;
    int total;
    QString message;
};

// Drives the plug-in through the host's sequence of calls. The plug-in object lasts for a whole
// test, so consecutive runs in one test share its state, which the cancelling test depends on.
class LumvexPluginRun : public FakeEditorTest
{
protected:
    QString touch(const QString &name)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write("input");
        return file.fileName();
    }

    // Blocks until the plug-in stops waiting. Each report is stored before onProgress is called,
    // so progress.size() already includes the current one. The callback receives the task as
    // const; onProgress gets the modifiable one instead so that a test can cancel from within the
    // run.
    std::shared_ptr<COPluginActionImageResult> run(const QStringList &files,
                                                   const std::function<void(COPluginTask &)> &onProgress = {})
    {
        const COPluginAction action = plugin.editingActionsWithFileInfo({}, nullptr).value(0);
        const auto tasks = plugin.tasksForAction(action, files, nullptr);
        EXPECT_EQ(tasks.size(), 1);
        COFileHandlingPluginTask &task = *tasks.first();
        // Some tests run twice, and their checks must see the reports of the latest run only.
        progress.clear();
        return plugin.startEditingTask(task, nullptr, [&](const COPluginTask &, int done, int total, const QString &m) {
            progress.push_back({done, total, m});
            if (onProgress)
                onProgress(task);
        });
    }

    LumvexPlugin plugin;
    std::vector<Progress> progress;
};

TEST_F(LumvexPluginRun, OffersOneActionWithItsIconAndOneTaskForTheWholeSelection)
{
    COPluginAction action = plugin.editingActionsWithFileInfo({}, nullptr).value(0);
    EXPECT_EQ(action.displayName, "Process with Varnel Lumvex");
    EXPECT_EQ(action.identifier, "processWithVarnelLumvex");
    EXPECT_TRUE(action.image.isNull());

    ASSERT_TRUE(QDir().mkpath(QFileInfo(LumvexPlugin::iconPath()).path()));
    QImage icon(8, 8, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(LumvexPlugin::iconPath(), "PNG"));
    // The same plug-in object answered without an image a moment ago, so a missing icon must not
    // be remembered.
    action = plugin.editingActionsWithFileInfo({}, nullptr).value(0);
    EXPECT_EQ(action.image.size(), QSize(8, 8));

    const auto tasks = plugin.tasksForAction(action, {"/p/a.tif", "/p/b.NEF"}, nullptr);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first()->files(), QStringList({"/p/a.tif", "/p/b.NEF"}));
    EXPECT_EQ(tasks.first()->action().identifier, action.identifier);
}

TEST_F(LumvexPluginRun, WaitsUntilEveryResultIsWrittenWithProgress)
{
    install(kIdentifier, {"--record", record, "--delay", "300"});
    // Names that a URL would mangle without escaping.
    const QStringList files{touch("a b#1%20.tif"), touch("b:2.NEF")};

    const auto result = run(files);

    // The quotation marks around Capture One are part of the argument itself, and the file names
    // arrive unescaped in selection order.
    EXPECT_EQ(recordedArguments(record), QStringList({"--editor=\"Capture One\"", files[0], files[1]}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList({files[0], path("b:2.dng")}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, 2);
    for (const Progress &p : progress) {
        EXPECT_EQ(p.total, 2);
        EXPECT_LE(p.done, 2);
        EXPECT_EQ(p.message, "Processing with Varnel Lumvex");
    }
}

TEST_F(LumvexPluginRun, InputsSharingADngNameEachWaitForTheirOwnResult)
{
    // The application stays open: only the second result, under the next numbered name, ends the wait.
    install(kIdentifier, {"--until", stopFile});
    // a.CR2 waits for a.dng and a.NEF for a-2.dng. The stop file is not created during this run,
    // so reaching two results is what must end the wait.
    auto result = run({touch("a.CR2"), touch("a.NEF")});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList({path("a.dng"), path("a-2.dng")}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, 2);

    // Only the first result is written: the wait goes on until the application quits.
    install(kIdentifier, {"--outputs", "1", "--until", stopFile});
    // If both inputs waited for b.dng, that single file would count twice and end the run with
    // done at 2. Creating the stop file only at the fifth report shows that the wait outlasts
    // several passes with one result missing.
    result = run({touch("b.CR2"), touch("b.NEF")}, [this](COPluginTask &) {
        if (progress.size() == 5)
            QFile(stopFile).open(QIODevice::WriteOnly);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList{path("b.dng")});
    for (const Progress &p : progress)
        EXPECT_LT(p.done, 2);
}

TEST_F(LumvexPluginRun, AnEarlierDngKeepsItsNameBytesAndDate)
{
    const QString raw = touch("b.NEF");
    QFile earlier(path("b.dng"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier result");
    // Bytes still buffered when the date is set would be written at close and replace it with the
    // current time.
    earlier.flush();
    // Whole seconds, so the date compares equal even where the file system drops fractions.
    const QDateTime earlierDate = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 60);
    ASSERT_TRUE(earlier.setFileTime(earlierDate, QFileDevice::FileModificationTime));
    earlier.close();
    // Called after each run, since both a run without a result and one with a result must leave
    // the file alone. A b-1.dng would mean it had been moved aside.
    const auto expectEarlierUntouched = [&] {
        EXPECT_FALSE(QFile::exists(path("b-1.dng")));
        QFile file(path("b.dng"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier result");
        EXPECT_EQ(file.fileTime(QFileDevice::FileModificationTime), earlierDate);
    };

    // The user closes the application without saving.
    install(kIdentifier, {"--outputs", "0"});
    // The result object exists but is empty: the raw input is not handed back, and the earlier
    // b.dng is not mistaken for a new result.
    auto result = run({raw});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->files.isEmpty());
    expectEarlierUntouched();

    // The application saves under the next numbered name, which is the result handed back.
    install(kIdentifier, {});
    result = run({raw});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList{path("b-2.dng")});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, 1);
    expectEarlierUntouched();
}

TEST_F(LumvexPluginRun, ATaskWithoutFilesEndsAtTheFirstPass)
{
    // The stop file is never created, so the wait has to end because zero of zero results are
    // done, not because the application quits. The single report shows that progress is announced
    // even then.
    install(kIdentifier, {"--until", stopFile});
    const auto result = run({});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->files.isEmpty());
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.front().done, 0);
    EXPECT_EQ(progress.front().total, 0);
}

TEST_F(LumvexPluginRun, AnApplicationThatQuitsEarlyLeavesWhatExists)
{
    // Only one result is written, and c.CR3 comes first in the selection, so that one is c.dng.
    install(kIdentifier, {"--outputs", "1"});
    const QStringList files{touch("c.CR3"), touch("a.tif"), touch("b.NEF")};
    MessageCapture messages;
    const auto result = run(files);
    ASSERT_TRUE(result);
    // c.dng was written; a.tif is handed back unchanged; b.dng was never written.
    EXPECT_EQ(result->files, QStringList({path("c.dng"), files[1]}));
    EXPECT_TRUE(messages.contains("terminated"));
    EXPECT_TRUE(messages.contains("App closed. Checking for saved files"));
}

TEST_F(LumvexPluginRun, ALaunchFailureEndsTheWaitAtOnce)
{
    // Nothing is installed in this test, so there is no application to launch. The raster still
    // comes back because it is its own result, whereas b.dng never comes to exist.
    const QStringList files{touch("a.tif"), touch("b.NEF")};
    MessageCapture messages;
    QElapsedTimer timer;
    timer.start();
    const auto result = run(files);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(messages.contains("App failed to launch"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList{files[0]});
}

TEST_F(LumvexPluginRun, CancellingEndsTheWaitAndAnEarlierApplicationCannotEndALaterOne)
{
    // First run: the application writes nothing and waits for the stop file; the host cancels.
    install(kIdentifier, {"--outputs", "0", "--until", stopFile});
    const QStringList first{touch("first.NEF")};
    // Cancelled at the first report, while the stop file does not exist yet, so the first
    // application is still running when the second run starts.
    const auto cancelled = run(first, [](COPluginTask &task) { task.cancel(); });
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->files.isEmpty());

    // Second run: the first application quits while the second is still working.
    install(kIdentifier, {"--delay", "800"});
    const QStringList second{touch("second.NEF")};
    // Creating the stop file lets the first application quit during this run. Were its termination
    // taken for the second application's, the wait would end before second.dng is written and the
    // list would be empty.
    const auto result = run(second, [this](COPluginTask &) { QFile(stopFile).open(QIODevice::WriteOnly); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->files, QStringList{path("second.dng")});
}

using LumvexPluginLifetime = FakeEditorTest;

// Uses the bare fixture because the plug-in must be destroyed in the middle of the test, which a
// fixture member would not allow. Cancelling at the first report makes startEditingTask return
// while the application is still held open by the missing stop file.
TEST_F(LumvexPluginLifetime, ReleasingThePluginBeforeTheApplicationEndsIsSafe)
{
    install(kIdentifier, {"--record", record, "--until", stopFile});
    {
        LumvexPlugin plugin;
        COFileHandlingPluginTask task({}, {path("x.NEF")});
        plugin.startEditingTask(task, nullptr, [&](const COPluginTask &, int, int, const QString &) { task.cancel(); });
    }
    // The application outlives the plug-in; its termination now reaches nobody.
    QDeadlineTimer deadline(20000);
    // The block above may end before the application has started, so this waits up to 20 seconds
    // for its recorded arguments: the editor option and one file, two in all.
    while (recordedArguments(record).isEmpty() && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(recordedArguments(record).size(), 2);
    QFile(stopFile).open(QIODevice::WriteOnly);
    // Keeps the test process alive while the application quits. Nothing is checked afterwards; a
    // notification reaching the destroyed plug-in could show only as a crash.
    QThread::msleep(300);
}

} // namespace
