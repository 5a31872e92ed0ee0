/*
 * Opens the real message boxes and checks what the user would see and what the caller gets back.
 * For each dialog a MessageBoxAnswerer is set up first, then the blocking call is made, and
 * afterwards the answerer's record of the box is compared with the expected buttons, icon and
 * text. The answers follow one rule: 1000 plus the position of the pressed button, counted from
 * the left. Window chrome and the monitor colour space get one small test each.
 */
#include <pixkit/macutils.h>

#include "messageboxanswerer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <string>

namespace {

// One dialog call, the button to press and what must come of it. The call is a lambda so that
// cases can use different methods and leave default arguments out.
struct DialogCase
{
    const char *name;
    std::function<int(MacUtils &)> ask;
    const char *press; // "" presses Escape
    int expected;
    QStringList buttons;
    QMessageBox::Icon icon;
};

// Labels in left-to-right order, which is also the order of the answers: "Save" is 1000, "Don't
// Save" 1001 and "Cancel" 1002. Reordering a list changes what the numbers mean.
const QStringList kExit = {"Save", "Don't Save", "Cancel"};
const QStringList kClose = {"Close", "Cancel"};
const QStringList kApply = {"Apply", "Cancel"};
const QStringList kOk = {"Ok"};
const QStringList kCustom = {"Retry", "Skip", "Abort"};

const DialogCase kDialogCases[] = {
    {"exit_save", [](MacUtils &m) { return m.askExitConfirm("Save changes?", "Info"); }, "Save", 1000,
     kExit, QMessageBox::Warning},
    {"exit_dont_save", [](MacUtils &m) { return m.askExitConfirm("Save changes?"); }, "Don't Save",
     1001, kExit, QMessageBox::Warning},
    {"exit_cancel", [](MacUtils &m) { return m.askExitConfirm("Save changes?"); }, "Cancel", 1002,
     kExit, QMessageBox::Warning},
    {"exit_escape_cancels", [](MacUtils &m) { return m.askExitConfirm("Save changes?"); }, "", 1002,
     kExit, QMessageBox::Warning},
    {"close_close", [](MacUtils &m) { return m.askCloseConfirm("Close all?"); }, "Close", 1000,
     kClose, QMessageBox::Warning},
    {"close_escape_cancels", [](MacUtils &m) { return m.askCloseConfirm("Close all?"); }, "", 1001,
     kClose, QMessageBox::Warning},
    {"apply_apply", [](MacUtils &m) { return m.askApplyConfirm("Apply to all?", "Info"); }, "Apply",
     1000, kApply, QMessageBox::Warning},
    {"apply_cancel", [](MacUtils &m) { return m.askApplyConfirm("Apply to all?"); }, "Cancel", 1001,
     kApply, QMessageBox::Warning},
    {"alert_ok", [](MacUtils &m) { return m.showAlert("Cannot open a.jpg", "Bad file"); }, "Ok", 1000,
     kOk, QMessageBox::Critical},
    {"alert_escape_is_ok", [](MacUtils &m) { return m.showAlert("Cannot open a.jpg", "", true); }, "",
     1000, kOk, QMessageBox::Critical},
    {"alert_custom_third",
     [](MacUtils &m) { return m.showAlert("Failed", "Info", {"Retry", "Skip", "Abort"}); }, "Abort",
     1002, kCustom, QMessageBox::Critical},
    {"confirmation_list",
     [](MacUtils &m) { return m.askConfirmation({"Retry", "Skip", "Abort"}, "Failed", ""); }, "Skip",
     1001, kCustom, QMessageBox::Warning},
};

class Dialogs : public ::testing::TestWithParam<DialogCase> {};

// Escape must act as the cancelling button, so it gives 1002 for the three exit buttons and 1001
// for the two close buttons. An alert with a lone "Ok" answers 1000 either way.
TEST_P(Dialogs, AnswerTheButtonPressed)
{
    const DialogCase &c = GetParam();
    MacUtils utils;
    // Has to exist before the dialog is asked for, because the call below gives its answer only
    // once a button has been pressed.
    MessageBoxAnswerer answerer(QString::fromUtf8(c.press));
    EXPECT_EQ(c.ask(utils), c.expected);
    // Stops the test here if no box came up, since the remaining fields would then describe
    // nothing.
    ASSERT_TRUE(answerer.seen().shown);
    EXPECT_TRUE(answerer.seen().pressed);
    EXPECT_EQ(answerer.seen().buttonsLeftToRight, c.buttons);
    EXPECT_EQ(answerer.seen().icon, c.icon);
}

// The case name becomes part of the test name, so it must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Dialogs, ::testing::ValuesIn(kDialogCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DialogTexts, InformativeTextOnlyWhenGiven)
{
    MacUtils utils;
    {
        MessageBoxAnswerer answerer("Cancel");
        utils.askExitConfirm("Save changes to a.jpg?");
        EXPECT_EQ(answerer.seen().text, "Save changes to a.jpg?");
        EXPECT_TRUE(answerer.seen().informativeText.isEmpty());
    }
    {
        MessageBoxAnswerer answerer("Ok");
        utils.showAlert("Cannot open a.jpg", "The file is damaged.");
        EXPECT_EQ(answerer.seen().informativeText, "The file is damaged.");
    }
}

TEST(DialogTexts, EmptyButtonListShowsNothing)
{
    MacUtils utils;
    MessageBoxAnswerer answerer("Ok");
    // With no button to press, the answer is 0, which is outside the range starting at 1000 and so
    // can't be taken for a button.
    EXPECT_EQ(utils.showAlert("Nothing", "to press", QStringList{}, true), 0);
    // Runs the event loop briefly, so a box that opened late would still be recorded.
    QTest::qWait(50);
    EXPECT_FALSE(answerer.seen().shown);
}

TEST(WindowChrome, HidingTheTitleBarLeavesTheWindowUsable)
{
    MacUtils utils;
    QTest::ignoreMessage(QtWarningMsg, "hideTitleBar needs a window");
    utils.hideTitleBar(nullptr);
    QQuickWindow window;
    const Qt::WindowFlags flags = window.flags();
    utils.hideTitleBar(&window);
    // The second call checks that hiding twice is harmless and that no window flag is changed or
    // toggled back.
    utils.hideTitleBar(&window);
    EXPECT_EQ(window.flags(), flags);
}

TEST(MonitorColorSpace, IsSrgbWithoutAProfile)
{
    // The offscreen platform has no X11 root window to carry a profile.
    QTest::ignoreMessage(QtInfoMsg, "Main screen doesn't have valid ICC profile, falling back to sRGB.");
    EXPECT_EQ(MacUtils::getMonitorColorSpace(), QColorSpace(QColorSpace::SRgb));
}

} // namespace
