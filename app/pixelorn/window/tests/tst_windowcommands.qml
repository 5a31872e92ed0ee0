import QtQuick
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
