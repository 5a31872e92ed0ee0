import QtQuick
import QtQuick.Dialogs
import QtTest
import pixelorn

// The commands: closing with and without questions, the update check, the help pages and the
// connection of a menu bar's signals.
Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }
    FakeControlState { id: stateFake }
    QtObject {
        id: imageUtils
        function getFilename(path) { return String(path).replace(/^.*\//, "") }
        function supportedFileFormats() { return ["jpg"] }
    }
    QtObject {
        id: osUtils
        property var openedFolders: []
        function openFolder(path) { openedFolders = openedFolders.concat([path]) }
    }
    Loader { id: aboutFake; active: false }
    Loader { id: preferencesFake; active: false }
    Loader { id: consoleFake; active: false }

    QtObject {
        id: panelFake
        property bool controlsModified: false
        property int refineCloses: 0
        function closeRefineMode() { ++refineCloses }
    }
    QtObject {
        id: previewFake
        property var calls: []
        function zoomIn() { calls = calls.concat(["zoomIn"]) }
        function zoomOut() { calls = calls.concat(["zoomOut"]) }
        function zoomToFit() { calls = calls.concat(["zoomToFit"]) }
    }
    QtObject {
        id: checkerFake
        property var checks: []
        function checkForUpdates(manual) { checks = checks.concat([manual]) }
    }
    QtObject {
        id: windowFake
        property bool checkingUpdates: false
        property int saveDialogs: 0
        function showSaveDialog() { ++saveDialogs }
    }

    Component {
        id: commandsComponent
        AppCommands {
            window: null
            controlState: stateFake
            updateChecker: checkerFake
            windowState: windowFake
            aboutLoader: aboutFake
            preferencesLoader: preferencesFake
            rightPanel: panelFake
            previewPanel: previewFake
            debugConsoleLoader: consoleFake
        }
    }

    // A menu bar's signals as the commands see them.
    Component {
        id: menuComponent
        QtObject {
            signal openAbout()
            signal openFile()
            signal openRecentFile(string file)
            signal closeImage()
            signal closeAllImages()
            signal openPreferences()
            signal exit()
            signal checkForUpdates()
            signal undo()
            signal redo()
            signal toggleMode()
            signal toggleAIBrush()
            signal decreaseBrush()
            signal increaseBrush()
            signal zoomToFit()
            signal zoomIn()
            signal zoomOut()
            signal openFeedbackUrl()
            signal openIssueUrl()
            signal openUrl(string url)
            signal openLogDir()
        }
    }

    TestCase {
        name: "AppCommands"
        when: windowShown

        property var opened: []

        function init() {
            stateFake.loadedImages = ["/photos/a.jpg", "/photos/b.jpg"]
            stateFake.currentIndex = 1
            stateFake.calls = []
            panelFake.controlsModified = false
            panelFake.refineCloses = 0
            windowFake.saveDialogs = 0
            opened = []
            WebLinks.opener = url => { opened = opened.concat([url]) }
        }

        function cleanup() {
            WebLinks.opener = url => Qt.openUrlExternally(url)
            appContext.isMac = false
            appContext.isDev = false
            consoleFake.active = false
            macUtils.answer = 1000
            macUtils.alerts = []
        }

        function createCommands() {
            const commands = createTemporaryObject(commandsComponent, root)
            verify(commands)
            return commands
        }

        function test_unchangedImageClosesWithoutAsking() {
            const commands = createCommands()
            commands.closeImage()
            compare(stateFake.calls, ["close 1"])
            compare(panelFake.refineCloses, 1)
            verify(!commands.closeWarningPrompt.visible)
        }

        function test_changedImageAsksBeforeClosing() {
            panelFake.controlsModified = true
            const commands = createCommands()
            const prompt = commands.closeWarningPrompt
            commands.closeImage()
            verify(prompt.visible)
            compare(prompt.text, "Are you sure you want to close this image? Any unsaved changes will be lost.")
            compare(stateFake.calls, [])

            prompt.buttonClicked(MessageDialog.Cancel, MessageDialog.RejectRole)
            prompt.close()
            compare(stateFake.calls, [])

            commands.closeImage()
            prompt.buttonClicked(MessageDialog.Close, MessageDialog.RejectRole)
            prompt.close()
            compare(stateFake.calls, ["close 1"])

            // The agreement covers one close only.
            commands.closeImage()
            verify(prompt.visible)
            prompt.close()
            compare(stateFake.calls, ["close 1"])
        }

        // The answer acts on the image asked about, though another became current meanwhile.
        function test_closeAnswerKeepsItsImage_data() {
            return [
                { tag: "another image arrived", images: ["/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"], current: 2, calls: ["close 1"] },
                { tag: "another image moved before it", images: ["/photos/c.jpg", "/photos/a.jpg", "/photos/b.jpg"], current: 0, calls: ["close 2"] },
                { tag: "the image is gone", images: ["/photos/a.jpg", "/photos/c.jpg"], current: 1, calls: [] },
            ]
        }

        function test_closeAnswerKeepsItsImage(data) {
            panelFake.controlsModified = true
            const commands = createCommands()
            const prompt = commands.closeWarningPrompt
            commands.closeImage()
            verify(prompt.visible)
            stateFake.loadedImages = data.images
            stateFake.currentIndex = data.current
            prompt.buttonClicked(MessageDialog.Close, MessageDialog.AcceptRole)
            prompt.close()
            compare(stateFake.calls, data.calls)
        }

        // Applying the shown image's settings is no longer what was asked once another is shown.
        function test_applyCurrentQuestionEndsWhenAnotherImageIsShown() {
            const commands = createCommands()
            const dialog = commands.applyCurrentSettingsToAllPrompt.dialog
            commands.applyCurrentSettingsToAllPrompt.open()
            verify(dialog.visible)
            stateFake.currentIndex = 0
            verify(!dialog.visible)
            compare(stateFake.calls, [])
        }

        function test_macAlertAnswersWhenClosingAChangedImage_data() {
            return [
                { tag: "save", answer: 1000, calls: [], saveDialogs: 1 },
                { tag: "don't save", answer: 1001, calls: ["close 1"], saveDialogs: 0 },
                { tag: "cancel", answer: 1002, calls: [], saveDialogs: 0 },
                { tag: "unexpected", answer: 7, calls: [], saveDialogs: 0 },
            ]
        }

        function test_macAlertAnswersWhenClosingAChangedImage(data) {
            appContext.isMac = true
            macUtils.answer = data.answer
            panelFake.controlsModified = true
            const commands = createCommands()
            commands.closeImage()
            compare(macUtils.alerts[0].messageText, "Do you want to save changes to b.jpg before closing?")
            compare(macUtils.alerts[0].informativeText, "Any changes to settings will be lost")
            compare(stateFake.calls, data.calls)
            compare(windowFake.saveDialogs, data.saveDialogs)
            compare(commands.closeWarningShown, false)
        }

        function test_closeAllImagesAsksThenResets() {
            const commands = createCommands()
            const dialog = commands.closeAllImagesPrompt.dialog
            commands.closeAllImages()
            verify(dialog.visible)
            compare(dialog.text, "Are you sure you want to close all images? Unsaved changes will be discarded in all "
                    + "opened images. You will not be able to undo this action.")
            dialog.buttonClicked(MessageDialog.Close, MessageDialog.RejectRole)
            dialog.close()
            compare(stateFake.calls, ["reset"])
            compare(panelFake.refineCloses, 1)
        }

        function test_manualUpdateCheckShowsTheBusyCursor() {
            const commands = createCommands()
            checkerFake.checks = []
            windowFake.checkingUpdates = false
            commands.checkForUpdates()
            verify(windowFake.checkingUpdates)
            compare(checkerFake.checks, [true])
        }

        function test_helpPagesGoThroughTheAccountPage() {
            const commands = createCommands()
            commands.openFeedbackUrl()
            commands.openIssueUrl()
            compare(opened, [
                WebLinks.siteUrl + "/my-account?redirect_to=%2Fcommunity%2Fnew-topic%3Fcategory%3Dlumvex%2Flumvex-general",
                WebLinks.siteUrl + "/my-account?redirect_to=%2Fcommunity%2Fnew-topic%3Fcategory%3Dlumvex%2Flumvex-bugs%26tags%3Dnew-issue"
            ])
        }

        function test_developerConsoleShortcut_data() {
            return [
                { tag: "release build", dev: false, shown: false },
                { tag: "development build", dev: true, shown: true },
            ]
        }

        function test_developerConsoleShortcut(data) {
            appContext.isDev = data.dev
            createCommands()
            root.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
            compare(consoleFake.active, data.shown)
            keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
            verify(!consoleFake.active)
        }

        function test_menuSignalsReachTheCommandsOfTheSameName() {
            const commands = createCommands()
            const menu = createTemporaryObject(menuComponent, root)
            commands.connectMenu(menu)
            previewFake.calls = []
            osUtils.openedFolders = []

            menu.openAbout()
            verify(aboutFake.active)
            menu.openPreferences()
            verify(preferencesFake.active)
            menu.zoomIn()
            menu.zoomToFit()
            compare(previewFake.calls, ["zoomIn", "zoomToFit"])
            menu.openRecentFile("/photos/c.jpg")
            compare(stateFake.calls, ["load /photos/c.jpg"])
            menu.openUrl("https://example.org/notes")
            compare(opened, ["https://example.org/notes"])
            menu.openLogDir()
            compare(osUtils.openedFolders, [appContext.logDirectory])
            aboutFake.active = false
            preferencesFake.active = false
        }
    }
}
