import QtQuick
import QtTest
import pixelorn

// The image context menu: its items with one and with several open images, and closing the
// current image or another one.
Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }
    FakeControlState { id: stateFake }
    QtObject { id: osUtils; function showFileInGraphicalShell(path) {} }
    QtObject {
        id: commandsFake
        property var calls: []
        function closeImage() { calls = calls.concat(["closeImage"]) }
        function closeRefineMode() { calls = calls.concat(["closeRefineMode"]) }
        function openFile() { calls = calls.concat(["openFile"]) }
        function closeAllImages() { calls = calls.concat(["closeAllImages"]) }
    }

    Component {
        id: menuComponent
        ImageContextMenu {
            controlState: stateFake
            commands: commandsFake
        }
    }

    TestCase {
        name: "ImageContextMenu"
        when: windowShown

        function init() {
            stateFake.loadedImages = ["/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"]
            stateFake.currentIndex = 0
            stateFake.currentControls = ({ Denoise: { enabled: true } })
            stateFake.modified = []
            stateFake.differs = []
            stateFake.calls = []
            commandsFake.calls = []
        }

        function cleanup() {
            vIntegrations.isPluginMode = false
        }

        function openMenu(properties, target) {
            const menu = createTemporaryObject(menuComponent, root, properties)
            menu.popup(10, 10)
            tryVerify(() => menu.opened)
            if (target)
                menu.targetImagePath = target
            return menu
        }

        function shown(menu, name) {
            const item = findChild(menu, name)
            verify(item, name)
            return item.visible
        }

        function test_itemsFollowTheNumberOfImages_data() {
            return [
                { tag: "one image", batch: false, plugin: false, apply: false, applyAutopilot: true, closeAll: false, open: true },
                { tag: "several images", batch: true, plugin: false, apply: true, applyAutopilot: false, closeAll: true, open: true },
                { tag: "plug-in mode", batch: true, plugin: true, apply: true, applyAutopilot: false, closeAll: true, open: false },
            ]
        }

        function test_itemsFollowTheNumberOfImages(data) {
            vIntegrations.isPluginMode = data.plugin
            const menu = openMenu({ batchEnabled: data.batch })
            compare(shown(menu, "apply"), data.apply)
            compare(shown(menu, "applyAutopilot"), data.applyAutopilot)
            compare(shown(menu, "closeAllImages"), data.closeAll)
            compare(shown(menu, "openImages"), data.open)
            compare(shown(menu, "showInExplorer"), data.open)
            menu.close()
        }

        function test_applyToAnotherImage() {
            stateFake.modified = ["/photos/b.jpg"]
            stateFake.differs = ["/photos/b.jpg"]
            const menu = openMenu({ batchEnabled: true })
            const applyMenu = findChild(menu, "apply").subMenu
            applyMenu.open()
            tryVerify(() => applyMenu.opened)
            // The current image: nothing to apply to it, "Current Settings" hidden.
            verify(!findChild(menu, "autopilot").enabled)
            verify(!shown(menu, "currentSettings"))
            verify(findChild(menu, "autopilotToAll").enabled)

            menu.targetImagePath = "/photos/b.jpg"
            verify(findChild(menu, "autopilot").enabled)
            verify(shown(menu, "currentSettings"))
            verify(findChild(menu, "currentSettings").enabled)
            findChild(menu, "currentSettings").triggered()
            compare(stateFake.calls, ["current /photos/b.jpg"])
            menu.close()
        }

        function test_refineModeBlocksApplying() {
            stateFake.modified = ["/photos/a.jpg"]
            const menu = openMenu({ batchEnabled: false, isRefining: true })
            verify(!findChild(menu, "applyAutopilot").enabled)
            menu.close()
        }

        function test_closeAnotherImageNeverAsks() {
            const menu = openMenu({ batchEnabled: true }, "/photos/c.jpg")
            findChild(menu, "close").triggered()
            compare(commandsFake.calls, ["closeRefineMode"])
            compare(stateFake.calls, ["close 2"])
        }

        function test_closeTheCurrentImageGoesThroughItsQuestion() {
            const menu = openMenu({ batchEnabled: true })
            findChild(menu, "close").triggered()
            compare(commandsFake.calls, ["closeImage"])
            compare(stateFake.calls, [])
        }
    }
}
