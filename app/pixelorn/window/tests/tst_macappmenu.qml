import QtQuick
import QtTest
import pixelorn

// The macOS menu bar: the Edit menu's own condition and the shortcuts that native items would keep
// while disabled.
Item {
    id: root
    width: 400
    height: 300

    BaseTheme { id: baseTheme; needScaling: false }
    FakeControlState { id: controlState }
    QtObject { id: mainSettings; property var recentFiles: ["/Users/me/a.jpg"] }

    Component {
        id: menuComponent
        MacAppMenu {
            disabled: false
            imageOpen: true
            imageCount: 1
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
        name: "MacAppMenu"

        function init() {
            controlState.loadedImages = ["/Users/me/a.jpg"]
            controlState.modified = ["/Users/me/a.jpg"]
        }

        function cleanup() {
            vIntegrations.isPluginMode = false
        }

        function itemNamed(menu, text) {
            for (let i = 0; i < menu.items.length; ++i) {
                const item = menu.items[i]
                if (item.text === text || (item.subMenu && item.subMenu.title === text))
                    return item
            }
            fail("no item " + text)
        }

        function test_menuStates_data() {
            return [
                { tag: "ready", props: {}, edit: true, view: true, updates: true, closeShortcut: true },
                { tag: "exporting", props: { disabled: true }, edit: false, view: false, updates: false, closeShortcut: false },
                { tag: "no image", props: { imageOpen: false }, edit: false, view: true, updates: true, closeShortcut: false },
                { tag: "one host image", plugin: true, props: {}, edit: true, view: true, updates: true, closeShortcut: false },
            ]
        }

        function test_menuStates(data) {
            vIntegrations.isPluginMode = !!data.plugin
            const menu = createTemporaryObject(menuComponent, root, data.props)
            compare(menu.editMenu.enabled, data.edit)
            compare(menu.viewMenu.enabled, data.view)
            compare(menu.updatesMenu.enabled, data.updates)
            const close = itemNamed(menu.fileMenu, "Close Image")
            compare(close.shortcut !== "", data.closeShortcut)
            compare(itemNamed(menu.fileMenu, "Close All Images").shortcut !== "", data.closeShortcut)
            compare(itemNamed(menu.fileMenu, "Exit").enabled, true)
            // The Edit items keep their own conditions beneath the menu's.
            verify(itemNamed(menu.editMenu, "Apply Autopilot").enabled)
        }

        function test_openImagesActsOnlyWhileEnabled() {
            const menu = createTemporaryObject(menuComponent, root, { disabled: true })
            spy.target = menu
            spy.signalName = "openFile"
            spy.clear()
            itemNamed(menu.fileMenu, "Open Images...").triggered()
            compare(spy.count, 0)
            menu.disabled = false
            itemNamed(menu.fileMenu, "Open Images...").triggered()
            compare(spy.count, 1)
        }
    }
}
