import QtQuick
import QtQuick.Dialogs
import QtTest
import pixelorn

// The in-window menu bar: which items are enabled and shown, the recent files, the shortcuts and
// the confirmations of the apply-to-all items.
Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }
    FakeControlState { id: controlState }
    readonly property QtObject stateModel: controlState
    QtObject { id: mainSettings; property var recentFiles: [] }
    QtObject {
        id: osUtils
        property var shown: []
        function showFileInGraphicalShell(path) { shown = shown.concat([path]) }
    }
    QtObject {
        id: imageUtils
        function supportedFileFormats() { return ["jpg"] }
    }
    Loader { id: aboutLoader; active: false }
    Loader { id: preferencesLoader; active: false }

    // Created once the test window exists, so its dialogs find their window.
    property QtObject appMenuHandler: null

    Component {
        id: commandsComponent
        AppCommands {
            window: null
            controlState: root.stateModel
            updateChecker: QtObject {}
            windowState: QtObject {}
            aboutLoader: aboutLoader
            preferencesLoader: preferencesLoader
        }
    }

    Component {
        id: menuComponent
        WinAppMenu {
            width: 270
            disabled: false
            imageOpen: true
            imageCount: controlState.loadedImages.length
            editingSubject: false
            strokes: 0
            strokesHistory: 0
            canDecreaseBrushSize: false
            canIncreaseBrushSize: false
            isRefining: false
            isCropping: false
        }
    }

    SignalSpy { id: spy }

    TestCase {
        name: "AppMenu"
        when: windowShown

        function init() {
            root.appMenuHandler = createTemporaryObject(commandsComponent, root)
            controlState.loadedImages = ["/photos/a.jpg", "/photos/b.jpg"]
            controlState.modified = []
            controlState.differs = []
            controlState.areFiltersEnabled = true
            controlState.calls = []
            mainSettings.recentFiles = []
        }

        function cleanup() {
            vIntegrations.isPluginMode = false
            appContext.isMac = false
            macUtils.answer = 1000
            macUtils.alerts = []
        }

        function createMenu(properties) {
            const menu = createTemporaryObject(menuComponent, root, properties || {})
            verify(menu)
            return menu
        }

        // Items report themselves visible only while their menu is open.
        function openAll(menu) {
            for (let i = 0; i < menu.count; ++i) {
                menu.menuAt(i).open()
                tryVerify(() => menu.menuAt(i).opened)
            }
        }

        function item(menu, name) {
            const found = findChild(menu, name)
            verify(found, name)
            return found
        }

        function test_enablement_data() {
            return [
                { tag: "open images", item: "openImages", enabled: true },
                { tag: "open images while exporting", props: { disabled: true }, item: "openImages", enabled: false },
                { tag: "close image without images", props: { imageOpen: false }, item: "closeImage", enabled: false },
                { tag: "close all while exporting", props: { disabled: true }, item: "closeAllImages", enabled: false },
                { tag: "show in explorer without images", props: { imageOpen: false }, item: "showInExplorer", enabled: false },
                { tag: "exit while exporting", props: { disabled: true }, item: "exit", enabled: true },
                { tag: "preferences while exporting", props: { disabled: true, imageOpen: false }, item: "preferences", enabled: true },
                { tag: "about while exporting", props: { disabled: true }, item: "about", enabled: true },
                { tag: "check for updates while exporting", props: { disabled: true }, item: "checkForUpdates", enabled: false },
                { tag: "zoom", item: "zoomIn", enabled: true },
                { tag: "zoom while cropping", props: { isCropping: true }, item: "zoomIn", enabled: false },
                { tag: "zoom to fit without images", props: { imageOpen: false }, item: "zoomToFit", enabled: false },
                { tag: "zoom out while exporting", props: { disabled: true }, item: "zoomOut", enabled: false },
                { tag: "apply autopilot to a modified image", modified: ["/photos/a.jpg"], item: "applyAutopilot", enabled: true },
                { tag: "apply autopilot to an unmodified image", modified: ["/photos/b.jpg"], item: "applyAutopilot", enabled: false },
                { tag: "apply autopilot while refining", props: { isRefining: true }, modified: ["/photos/a.jpg"], item: "applyAutopilot", enabled: false },
                { tag: "apply autopilot while exporting", props: { disabled: true }, modified: ["/photos/a.jpg"], item: "applyAutopilot", enabled: false },
                { tag: "autopilot to all, one modified", modified: ["/photos/b.jpg"], item: "applyAutopilotToAll", enabled: true },
                { tag: "autopilot to all, single image", images: ["/photos/a.jpg"], modified: ["/photos/a.jpg"], item: "applyAutopilotToAll", enabled: false },
                { tag: "current settings to all, one differs", differs: ["/photos/b.jpg"], item: "applyCurrentSettingsToAll", enabled: true },
                { tag: "current settings to all, none differs", item: "applyCurrentSettingsToAll", enabled: false },
                { tag: "current settings to all, no filters", filters: false, differs: ["/photos/b.jpg"], item: "applyCurrentSettingsToAll", enabled: false },
                { tag: "undo without subject editing", props: { strokes: 2 }, item: "undoMaskStroke", enabled: false },
                { tag: "undo without strokes", props: { editingSubject: true }, item: "undoMaskStroke", enabled: false },
                { tag: "undo", props: { editingSubject: true, strokes: 2 }, item: "undoMaskStroke", enabled: true },
                { tag: "redo", props: { editingSubject: true, strokesHistory: 1 }, item: "redoMaskStroke", enabled: true },
                { tag: "toggle mask mode", props: { editingSubject: true }, item: "toggleMaskMode", enabled: true },
                { tag: "increase brush at its limit", props: { editingSubject: true }, item: "increaseBrushSize", enabled: false },
                { tag: "decrease brush", props: { editingSubject: true, canDecreaseBrushSize: true }, item: "decreaseBrushSize", enabled: true },
            ]
        }

        function test_enablement(data) {
            if (data.images)
                controlState.loadedImages = data.images
            controlState.modified = data.modified || []
            controlState.differs = data.differs || []
            controlState.areFiltersEnabled = data.filters !== false
            const menu = createMenu(data.props)
            compare(item(menu, data.item).enabled, data.enabled)
        }

        // The settings model's changes reach the enablement without a new menu.
        function test_enablementFollowsTheSettingsModel() {
            const menu = createMenu()
            const apply = item(menu, "applyAutopilot")
            verify(!apply.enabled)
            controlState.modified = ["/photos/a.jpg"]
            controlState.currentControls = ({ changed: true })
            verify(apply.enabled)
            controlState.loadedImages = ["/photos/b.jpg"]
            verify(!apply.enabled)
        }

        function test_pluginModeHidesTheFileItems() {
            vIntegrations.isPluginMode = true
            mainSettings.recentFiles = ["/photos/a.jpg"]
            controlState.loadedImages = ["/photos/a.jpg"]
            const menu = createMenu()
            openAll(menu)
            for (const name of ["openImages", "openRecent", "closeAllImages", "showInExplorer", "closeImage"])
                verify(!item(menu, name).visible, name)
            compare(item(menu, "closeImage").height, 0)
            controlState.loadedImages = ["/photos/a.jpg", "/photos/b.jpg"]
            verify(item(menu, "closeImage").visible)
            verify(item(menu, "exit").visible)
        }

        function test_recentFiles() {
            const menu = createMenu()
            openAll(menu)
            verify(!item(menu, "openRecent").visible)

            mainSettings.recentFiles = ["C:\\Photos\\win.jpg", "/Users/me/mac.jpg", "plain.jpg", "/mixed\\dir/last.jpg"]
            const recent = item(menu, "openRecent")
            verify(recent.visible)
            const submenu = recent.subMenu
            compare(submenu.count, 4)
            const texts = []
            for (let i = 0; i < submenu.count; ++i)
                texts.push(submenu.itemAt(i).text)
            compare(texts, ["win.jpg", "mac.jpg", "plain.jpg", "last.jpg"])

            spy.target = menu
            spy.signalName = "openRecentFile"
            spy.clear()
            submenu.itemAt(0).triggered()
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "C:\\Photos\\win.jpg")

            // The items follow the list.
            mainSettings.recentFiles = ["/Users/me/new.jpg", "/Users/me/mac.jpg"]
            compare(submenu.count, 2)
            compare(submenu.itemAt(0).text, "new.jpg")
            compare(submenu.itemAt(1).text, "mac.jpg")
            mainSettings.recentFiles = []
            verify(!recent.visible)
        }

        function test_shortcuts_data() {
            return [
                { tag: "open", key: Qt.Key_O, modifiers: Qt.ControlModifier, signal: "openFile", count: 1 },
                { tag: "open while exporting", props: { disabled: true }, key: Qt.Key_O, modifiers: Qt.ControlModifier, signal: "openFile", count: 0 },
                { tag: "close image", key: Qt.Key_W, modifiers: Qt.ControlModifier, signal: "closeImage", count: 1 },
                { tag: "close image without images", props: { imageOpen: false }, key: Qt.Key_W, modifiers: Qt.ControlModifier, signal: "closeImage", count: 0 },
                { tag: "close all", key: Qt.Key_W, modifiers: Qt.ControlModifier | Qt.ShiftModifier, signal: "closeAllImages", count: 1 },
                // Plug-in mode hides the close items that would end the host's session.
                { tag: "close image, one host image", plugin: true, images: ["/photos/a.jpg"], key: Qt.Key_W, modifiers: Qt.ControlModifier, signal: "closeImage", count: 0 },
                { tag: "close image, two host images", plugin: true, key: Qt.Key_W, modifiers: Qt.ControlModifier, signal: "closeImage", count: 1 },
                { tag: "close all, host images", plugin: true, key: Qt.Key_W, modifiers: Qt.ControlModifier | Qt.ShiftModifier, signal: "closeAllImages", count: 0 },
                { tag: "preferences while exporting", props: { disabled: true }, key: Qt.Key_Comma, modifiers: Qt.ControlModifier, signal: "openPreferences", count: 1 },
                { tag: "zoom to fit", key: Qt.Key_0, modifiers: Qt.ControlModifier, signal: "zoomToFit", count: 1 },
                { tag: "zoom to fit while cropping", props: { isCropping: true }, key: Qt.Key_0, modifiers: Qt.ControlModifier, signal: "zoomToFit", count: 0 },
                { tag: "zoom in without shift while cropping", props: { isCropping: true, imageOpen: false }, key: Qt.Key_Equal, modifiers: Qt.ControlModifier, signal: "zoomIn", count: 1 },
                { tag: "zoom in without shift while exporting", props: { disabled: true }, key: Qt.Key_Equal, modifiers: Qt.ControlModifier, signal: "zoomIn", count: 0 },
                { tag: "mask mode", props: { editingSubject: true }, key: Qt.Key_X, modifiers: Qt.NoModifier, signal: "toggleMode", count: 1 },
                { tag: "mask mode outside subject editing", key: Qt.Key_X, modifiers: Qt.NoModifier, signal: "toggleMode", count: 0 },
                { tag: "ai brush", props: { editingSubject: true }, key: Qt.Key_B, modifiers: Qt.NoModifier, signal: "toggleAIBrush", count: 1 },
                { tag: "smaller brush", props: { editingSubject: true, canDecreaseBrushSize: true }, key: Qt.Key_BracketLeft, modifiers: Qt.NoModifier, signal: "decreaseBrush", count: 1 },
                { tag: "larger brush at its limit", props: { editingSubject: true }, key: Qt.Key_BracketRight, modifiers: Qt.NoModifier, signal: "increaseBrush", count: 0 },
                { tag: "undo stroke", props: { editingSubject: true, strokes: 1 }, key: Qt.Key_Z, modifiers: Qt.ControlModifier, signal: "undo", count: 1 },
            ]
        }

        function test_shortcuts(data) {
            vIntegrations.isPluginMode = !!data.plugin
            if (data.images)
                controlState.loadedImages = data.images
            const menu = createMenu(data.props)
            spy.target = menu
            spy.signalName = data.signal
            spy.clear()
            root.forceActiveFocus()
            keyClick(data.key, data.modifiers)
            compare(spy.count, data.count)
        }

        function test_applyToAllAsksFirst_data() {
            return [
                { tag: "autopilot, apply", item: "applyAutopilotToAll", prompt: "applyAutopilotToAllPrompt", button: MessageDialog.Apply,
                  calls: ["autopilot /photos/a.jpg quiet", "autopilot /photos/b.jpg quiet", "propagate"] },
                { tag: "autopilot, cancel", item: "applyAutopilotToAll", prompt: "applyAutopilotToAllPrompt", button: MessageDialog.Cancel, calls: [] },
                { tag: "current settings, apply", item: "applyCurrentSettingsToAll", prompt: "applyCurrentSettingsToAllPrompt", button: MessageDialog.Apply,
                  calls: ["current /photos/a.jpg quiet", "current /photos/b.jpg quiet", "propagate"] },
                { tag: "current settings, cancel", item: "applyCurrentSettingsToAll", prompt: "applyCurrentSettingsToAllPrompt", button: MessageDialog.Cancel, calls: [] },
            ]
        }

        function test_applyToAllAsksFirst(data) {
            controlState.modified = ["/photos/b.jpg"]
            controlState.differs = ["/photos/b.jpg"]
            const menu = createMenu()
            item(menu, data.item).triggered()
            const dialog = appMenuHandler[data.prompt].dialog
            verify(dialog.visible)
            compare(dialog.text, appMenuHandler[data.prompt].message + " "
                    + "This will overwrite existing settings and cannot be undone.")
            compare(controlState.calls, [])
            dialog.buttonClicked(data.button, MessageDialog.AcceptRole)
            dialog.close()
            compare(controlState.calls, data.calls)
        }

        // macOS asks with its own alert; only "Apply" (1000) applies.
        function test_applyToAllAsksNativelyOnMac_data() {
            return [
                { tag: "apply", answer: 1000, applied: true },
                { tag: "cancel", answer: 1001, applied: false },
            ]
        }

        function test_applyToAllAsksNativelyOnMac(data) {
            appContext.isMac = true
            macUtils.answer = data.answer
            controlState.modified = ["/photos/b.jpg"]
            const menu = createMenu()
            item(menu, "applyAutopilotToAll").triggered()
            compare(macUtils.alerts.length, 1)
            compare(macUtils.alerts[0].messageText, "Are you sure you want to apply Autopilot settings to all images?")
            verify(!appMenuHandler.applyAutopilotToAllPrompt.dialog.visible)
            compare(controlState.calls.length > 0, data.applied)
        }

        function test_showInExplorerRevealsTheCurrentImage() {
            const menu = createMenu()
            item(menu, "showInExplorer").triggered()
            compare(osUtils.shown, ["/photos/a.jpg"])
        }
    }
}
