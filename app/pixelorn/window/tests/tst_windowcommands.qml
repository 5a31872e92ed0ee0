import QtQuick
import QtQuick.Dialogs
import QtTest
import pixelorn

// The window's commands with the real update checker: the menu bar in the title bar, the about
// and update dialogs and the start-up check.
TestCase {
    name: "WindowCommands"

    function createWindow() {
        const component = Qt.createComponent("qrc:/pixelorn/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = createTemporaryObject(component, null)
        verify(window)
        return window
    }

    function commands(window) {
        return findChild(window.contentItem, "appMenuHandler")
    }

    function test_titleBarHoldsTheMenuAndTheFeedbackButton() {
        const window = createWindow()
        const titleBar = findChild(window.contentItem, "titleBar").item
        tryVerify(() => findChild(titleBar, "exit") !== null)
        verify(findChild(titleBar, "checkForUpdates").enabled)
    }

    function test_checksForUpdates() {
        const window = createWindow()
        const notAvailable = findChild(window.contentItem, "updateNotAvailableLoader")
        const available = findChild(window.contentItem, "updateAvailableLoader")
        // The automatic check at start-up finds nothing and shows nothing.
        wait(0)
        verify(!notAvailable.active && !available.active)

        commands(window).checkForUpdates()
        verify(window._private.checkingUpdates)
        tryVerify(() => !window._private.checkingUpdates, 10000)
        verify(notAvailable.active)
        verify(!available.active)
        notAvailable.item.close()
        verify(!notAvailable.active)
    }

    // The menu bar in the title bar reaches the settings model through the commands and their question.
    function test_menuClosesTheImageAndRemembersIt() {
        const window = createWindow()
        const path = testSupport.settingsFolder + "/menu-photo.png"
        grabImage(window.contentItem).save(path)
        window.controlState.loadImages([path])
        tryCompare(window.imageReader, "loading", false)
        compare(window.mainSettings.recentFiles[0], path)

        const titleBar = findChild(window.contentItem, "titleBar").item
        tryVerify(() => findChild(titleBar, "closeImage") !== null)
        const closeItem = findChild(titleBar, "closeImage")
        verify(closeItem.enabled)
        closeItem.action.trigger()
        // Autopilot's settings count as a change until saved, so closing asks first.
        const prompt = commands(window).closeWarningPrompt
        if (prompt.visible) {
            prompt.buttonClicked(MessageDialog.Close, MessageDialog.RejectRole)
            prompt.close()
        }
        compare(window.controlState.loadedImages.length, 0)
        verify(!closeItem.enabled)
    }

    function test_contextMenuOpensForTheCurrentImage() {
        const window = createWindow()
        const path = testSupport.settingsFolder + "/context-photo.png"
        grabImage(window.contentItem).save(path)
        window.controlState.loadImages([path])
        commands(window).openContextMenu(Qt.point(100, 100))
        const menu = commands(window).contextMenuLoader.item
        verify(menu instanceof ImageContextMenu)
        tryVerify(() => menu.opened)
        compare(menu.targetImagePath, path)
        verify(menu.isCurrentlyPreviewedImage)
        menu.close()
    }

    function test_aboutOpensOnceAndCloses() {
        const window = createWindow()
        const about = findChild(window.contentItem, "aboutLoader")
        commands(window).openAbout()
        const dialog = about.item
        verify(dialog instanceof AboutDialog)
        commands(window).openAbout()
        compare(about.item, dialog)
        dialog.close()
        verify(!about.active)
    }
}
