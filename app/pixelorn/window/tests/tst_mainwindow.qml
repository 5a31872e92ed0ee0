import QtQuick
import QtQuick.Dialogs
import QtTest
import Qt.labs.settings
import pixelorn
import "../recentFiles.js" as RecentFiles
import "../usageEvents.js" as UsageEvents

// The window's start-up, frame and closing, with the shell's fakes.
TestCase {
    name: "MainWindow"

    Component {
        id: readerComponent
        Settings {}
    }

    function createWindow() {
        const component = Qt.createComponent("qrc:/pixelorn/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = createTemporaryObject(component, null)
        verify(window)
        return window
    }

    // Opens a real picture (a grab of the window itself), so its read succeeds.
    function openImage(window) {
        const path = testSupport.settingsFolder + "/photo.png"
        grabImage(window.contentItem).save(path)
        window.controlState.loadImages([path])
        compare(window.controlState.loadedImages.length, 1)
        tryCompare(window.imageReader, "loading", false)
        compare(window.imageReader.error, "")
    }

    function test_startUpShowsTheWelcomeSlotAndStartsTheHost() {
        const starts = vIntegrations.startCount
        const window = createWindow()
        verify(window.visible)
        compare(vIntegrations.startCount, starts + 1)
        compare(window.minimumWidth, 1280)
        compare(window.minimumHeight, 720)
        verify(findChild(window.contentItem, "welcomeScreen").active)
        verify(!findChild(window.contentItem, "visibleControls").visible)
        verify(findChild(window.contentItem, "titleBar").item instanceof WinTitleBar)
        verify(findChild(window.contentItem, "resizeHandles").active)

        openImage(window)
        verify(!findChild(window.contentItem, "welcomeScreen").active)
        verify(findChild(window.contentItem, "visibleControls").visible)
    }

    function test_closingWithoutImagesAsksNothingAndStoresTheFrame() {
        const window = createWindow()
        window.close()
        verify(!window.visible)
        verify(!window._private.exitWarningPrompt.visible)
        const reader = createTemporaryObject(readerComponent, null)
        verify(reader.value("windowGeometry") !== undefined)
        compare(Number(reader.value("windowVisibility")), Window.Windowed)
    }

    function test_closingWithAnImageAsksFirst() {
        const window = createWindow()
        openImage(window)
        window.close()
        verify(window.visible)
        const prompt = window._private.exitWarningPrompt
        verify(prompt.visible)
        compare(prompt.text, "Are you sure you want to exit? Any unsaved changes will be lost.")
        compare(macUtils.alerts.length, 0)

        // Cancel keeps the window; Close lets it go.
        prompt.buttonClicked(MessageDialog.Cancel, MessageDialog.RejectRole)
        verify(window.visible)
        prompt.buttonClicked(MessageDialog.Close, MessageDialog.RejectRole)
        verify(!window.visible)
    }

    function test_macAlertAnswers_data() {
        return [
            { tag: "save", answer: 1000, closes: false },
            { tag: "don't save", answer: 1001, closes: true },
            { tag: "cancel", answer: 1002, closes: false },
            { tag: "unexpected", answer: 7, closes: true },
        ]
    }

    function test_macAlertAnswers(data) {
        const window = createWindow()
        openImage(window)
        appContext.isMac = true
        macUtils.answer = data.answer
        window.close()
        compare(window.visible, !data.closes)
        verify(!window._private.exitWarningPrompt.visible)
        // "Save" opens the export instead of closing.
        compare(window._state.isSaving, data.answer === 1000)
    }

    function test_currentGpu_data() {
        return [
            { tag: "auto", id: -2, name: "Auto" },
            { tag: "cpu", id: -1, name: "CPU" },
            { tag: "first", id: 0, name: "gpu A" },
            { tag: "last", id: 1, name: "gpu B" },
            { tag: "all", id: 2, name: "All GPUs" },
            { tag: "beyond", id: 3, name: "Invalid" },
        ]
    }

    function test_currentGpu(data) {
        compare(UsageEvents.currentGpu(data.id, ["gpu A", "gpu B"]), data.name)
    }

    function test_operatingSystem() {
        compare(UsageEvents.operatingSystem(false, false, "12"), "Linux 12")
        compare(UsageEvents.operatingSystem(true, false, "11"), "Windows 11")
        compare(UsageEvents.operatingSystem(false, true, "14.1"), "MacOS 14.1")
    }

    function test_readErrorClosesTheImage() {
        const window = createWindow()
        const missing = testSupport.settingsFolder + "/missing.jpg"
        window.controlState.loadImages([missing])
        tryVerify(() => window.controlState.loadedImages.length === 0)
        const dialog = window._private.imageReadErrorDlg
        verify(dialog.visible)
        compare(dialog.text, "Cannot open file: " + missing)
        verify(dialog.detailedText !== "")
        dialog.close()
    }

    function test_recentFiles() {
        const earlier = ["/e1", "/e2", "/e3", "/e4", "/e5", "/e6", "/e7", "/e8", "/e9"]
        compare(RecentFiles.withOpened(earlier, ["/n1", "/e5"]),
                ["/n1", "/e5", "/e1", "/e2", "/e3", "/e4", "/e6", "/e7", "/e8", "/e9"])
        compare(RecentFiles.withOpened(undefined, ["/n1"]), ["/n1"])
    }

    function test_windowTitle() {
        const window = createWindow()
        compare(window.title, "Varnel Lumvex 1.2.10")
        openImage(window)
        compare(window.title, "photo.png - Varnel Lumvex 1.2.10")
    }

    function test_openingImagesIsRemembered() {
        const window = createWindow()
        window._private.exitWarningShown = true
        openImage(window)
        verify(!window._private.exitWarningShown)
        compare(window.mainSettings.recentFiles.length, 1)
        compare(window.mainSettings.recentFiles[0], testSupport.settingsFolder + "/photo.png")
    }

    function cleanup() {
        appContext.isMac = false
        macUtils.answer = 1000
    }
}
