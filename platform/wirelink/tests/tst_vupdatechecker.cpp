#include <wirelink/vupdatechecker.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Each check is answered once, later from the event loop, with "no update" and the caller's flag.
TEST(UpdateChecker, AnswersNoUpdateWithTheManualFlagAfterTheCallReturns)
{
    VUpdateChecker checker;
    QSignalSpy none(&checker, &VUpdateChecker::noUpdateAvailable);
    QSignalSpy available(&checker, &VUpdateChecker::updateAvailable);

    checker.checkForUpdates();
    checker.checkForUpdates(true);
    EXPECT_EQ(none.count(), 0) << "an answer inside the call would reach the window before it is ready";

    while (none.count() < 2) {
        ASSERT_TRUE(none.wait(10000));
    }
    ASSERT_EQ(none.count(), 2);
    EXPECT_FALSE(none.at(0).at(0).toBool());
    EXPECT_TRUE(none.at(1).at(0).toBool());
    EXPECT_EQ(available.count(), 0);
    EXPECT_TRUE(checker.updateVersions().isEmpty());
    EXPECT_FALSE(checker.isUpdateAvailable());
}

// Asked to install, it downloads nothing, reports no progress and never asks the window to close.
TEST(UpdateChecker, StartUpdateFetchesAndRunsNothing)
{
    VUpdateChecker checker;
    QSignalSpy progress(&checker, &VUpdateChecker::updateDownloadProgressChanged);
    QSignalSpy closing(&checker, &VUpdateChecker::closeApp);
    QSignalSpy none(&checker, &VUpdateChecker::noUpdateAvailable);

    checker.startUpdate(QStringLiteral("https://127.0.0.1:9/installer.run"));
    // A check queued after the update request is answered after anything the request queued.
    checker.checkForUpdates();
    ASSERT_TRUE(none.wait(10000));
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(closing.count(), 0);
}

} // namespace
