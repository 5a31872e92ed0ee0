import QtQuick
import QtTest
import VControls
import VImageSettings
import VImageUtils
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    VControls { id: settingsModel }

    QtObject {
        id: menu
        property bool visible: false
    }

    readonly property string photo: String(Qt.resolvedUrl("../../../../../testdata/photos/rocket.jpg")).replace(/^file:\/\//, "")

    function model(keys) {
        const parameters = {}
        for (const key of keys)
            parameters[key] = { default: 0.5 }
        return { gui: { parameters: parameters } }
    }

    readonly property var modelInfo: ({
        "Denoise": { "Low Light": model(["param1", "param2"]) },
        "Sharpen": { "Sharpen Standard": model(["lensblur", "motionblur", "noise"]) },
        "Face Recovery": { "Face": model(["param1"]) },
        "Enhance": { "Standard": model(["param1", "param2", "param3"]) },
    })

    Component {
        id: stripComponent
        OpenFilesView {
            y: 200
            width: 400
            height: 80
            controlState: settingsModel
            contextMenu: menu
        }
    }

    SignalSpy { id: refineSpy; signalName: "closeRefineMode" }
    SignalSpy { id: menuSpy; signalName: "menuRequestedForItem" }
    SignalSpy { id: indexSpy; target: settingsModel; signalName: "currentIndexChanged" }
    SignalSpy { id: cellSpy; signalName: "controlsChanged" }

    TestCase {
        name: "OpenFilesView"
        when: windowShown

        property var strip
        property var list

        function initTestCase() {
            settingsModel.modelParamInfo = root.modelInfo
        }

        function open(paths, properties) {
            settingsModel.reset()
            settingsModel.loadImages(paths)
            settingsModel.currentIndex = 0
            menu.visible = false
            strip = createTemporaryObject(stripComponent, root, properties || {})
            list = findChild(strip, "list")
            refineSpy.target = strip
            menuSpy.target = strip
            refineSpy.clear()
            menuSpy.clear()
            wait(0)
        }

        function cell(index) {
            const found = list.itemAtIndex(index)
            verify(found, "cell " + index)
            return found
        }

        function paths(count) {
            const result = []
            for (let i = 0; i < count; ++i)
                result.push("/photos/image" + i + ".jpg")
            return result
        }

        function test_clicks_switch_images() {
            open([root.photo, "/photos/b.jpg", "/photos/c.jpg"])
            compare(list.count, 3)
            verify(cell(0).isCurrentItem)
            compare(cell(1).filePath, "b.jpg")

            mouseClick(cell(2), 30, 50)
            compare(refineSpy.count, 1)
            compare(settingsModel.currentIndex, 2)
            verify(cell(2).isCurrentItem)

            // The current cell asks to leave refine mode but sets nothing again.
            indexSpy.clear()
            mouseClick(cell(2), 30, 50)
            compare(refineSpy.count, 2)
            compare(indexSpy.count, 0)
        }

        function test_menu_requests_pass_the_cell_and_its_path() {
            open(["/photos/a.jpg", "/photos/b.jpg"])
            mouseClick(cell(1), 30, 50, Qt.RightButton)
            compare(menuSpy.count, 1)
            compare(menuSpy.signalArguments[0][0], cell(1))
            compare(menuSpy.signalArguments[0][1], "/photos/b.jpg")
            // The menu corner at the top right.
            mouseClick(findChild(cell(0), "menuCorner"))
            compare(menuSpy.count, 2)
            compare(menuSpy.signalArguments[1][1], "/photos/a.jpg")
            compare(refineSpy.count, 0)
            compare(settingsModel.currentIndex, 0)
        }

        function test_hiddenStripReadsNoThumbnail() {
            open([root.photo], { visible: false })
            const thumbnail = findChild(cell(0), "thumbnail")
            wait(50)
            compare(thumbnail.status, Image.Null)
            strip.visible = true
            tryCompare(thumbnail, "status", Image.Ready)
            // Hidden again, it lets the picture go.
            strip.visible = false
            compare(thumbnail.status, Image.Null)
        }

        function test_thumbnail_or_placeholder() {
            open([root.photo, "/nonexistent/<b>broken.jpg"])
            tryCompare(findChild(cell(0), "thumbnail"), "status", Image.Ready)
            verify(!findChild(cell(0), "fallback").visible)
            tryCompare(findChild(cell(1), "thumbnail"), "status", Image.Error)
            verify(findChild(cell(1), "fallback").visible)
            const name = findChild(cell(1), "fallbackName")
            compare(name.text, "<b>broken.jpg")
            compare(name.textFormat, Text.PlainText)
            compare(name.elide, Text.ElideLeft)
        }

        function visibleBadges(index) {
            const names = []
            const bar = findChild(cell(index), "badgeBar")
            if (!bar.visible)
                return null
            const row = bar.children[0]
            for (let i = 0; i < row.children.length; ++i) {
                const child = row.children[i]
                if (child.visible && child.objectName !== "")
                    names.push(child.objectName === "autopilotBadge" ? "autopilot" : String(child.source).replace(/.*\//, ""))
            }
            return names
        }

        function test_badges() {
            open(["/photos/a.jpg", "/photos/b.jpg"])
            // Not yet analysed, no filter on: the Autopilot mark alone.
            compare(visibleBadges(0), ["autopilot"])

            settingsModel.setAutoPilotStatus(VImageSettings.On)
            settingsModel.setAutopilotSettings({
                "Denoise": { category: "Denoise", enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } },
                "Face Recovery": { category: "Face Recovery", enabled: true, model: "", params: { param1: 0.8, selectedFaces: [] } },
            })
            tryVerify(() => visibleBadges(0) && visibleBadges(0).length === 3)
            compare(visibleBadges(0), ["autopilot", "group-10.png", "remove-noise-10.png"])

            // Modified from Autopilot with no filter left on: no badge bar.
            settingsModel.setParam("Denoise", "enabled", false)
            settingsModel.setParam("Face Recovery", "enabled", false)
            tryVerify(() => visibleBadges(0) === null)
        }

        function test_tooltip_follows_one_hovered_cell() {
            open(["/photos/a.jpg", "/photos/<i>b.jpg", "/photos/c.jpg"])
            const tooltip = findChild(strip, "tooltip")
            verify(!tooltip.visible)
            mouseMove(cell(1), 50, 40)
            tryVerify(() => tooltip.visible)
            compare(tooltip.filePath, "<i>b.jpg")
            compare(tooltip.currentFile, "/photos/<i>b.jpg")
            compare(tooltip.x, strip.width - tooltip.width - 8)
            compare(tooltip.y, -tooltip.height - 50)

            // Moving across cells shows one cell at a time; leaving the strip hides it.
            mouseMove(cell(0), 50, 40)
            tryCompare(tooltip, "filePath", "a.jpg")
            compare(tooltip.x, 8)
            verify(tooltip.visible)
            mouseMove(root, 10, 10)
            tryVerify(() => !tooltip.visible)

            // The open context menu hides the tooltip and keeps it hidden.
            mouseMove(cell(1), 50, 40)
            tryVerify(() => tooltip.visible)
            menu.visible = true
            verify(!tooltip.visible)
            mouseMove(cell(2), 50, 40)
            tryCompare(tooltip, "filePath", "c.jpg")
            verify(!tooltip.visible)
        }

        function test_scroll_bar_and_wheel() {
            open(paths(3))
            verify(!strip.scrollBarVisible)

            open(paths(8))
            verify(strip.scrollBarVisible)
            compare(list.contentX, 0)
            const scrollBar = findChild(strip, "scrollBar")
            const step = scrollBar.stepSize
            fuzzyCompare(step, list.width / (list.contentWidth * 10), 1e-9)
            mouseWheel(list, 50, 40, 0, -120)
            fuzzyCompare(scrollBar.position, step, 1e-9)
            mouseWheel(list, 50, 40, 0, -120)
            fuzzyCompare(scrollBar.position, 2 * step, 1e-9)
            mouseWheel(list, 50, 40, 0, 120)
            fuzzyCompare(scrollBar.position, step, 1e-9)
        }

        // A settings change redraws the changed image's cell alone: the other cells keep their data.
        function test_a_change_touches_only_its_cell() {
            open(paths(4))
            const other = cell(1)
            cellSpy.target = other
            cellSpy.clear()
            verify(!cell(0).controls.Sharpen.enabled)

            settingsModel.setParam("Sharpen", "enabled", true)
            wait(0)
            verify(cell(0).controls.Sharpen.enabled)
            compare(visibleBadges(0), ["sharpen-10.png"])
            verify(cell(1) === other)
            compare(cellSpy.count, 0)
            compare(list.count, 4)
        }

        // The list's current cell follows the settings model's current image as images open and close.
        function test_current_cell_follows_opening_and_closing() {
            open(paths(5))
            settingsModel.currentIndex = 3
            settingsModel.closeImage(1)
            compare(list.count, 4)
            compare(list.currentIndex, 2)
            compare(cell(2).currentFile, "/photos/image3.jpg")
            verify(cell(2).isCurrentItem)

            settingsModel.loadImages(["/photos/more.jpg"], true)
            compare(list.count, 5)
            compare(list.currentIndex, 2)

            settingsModel.closeImage(2)
            compare(list.currentIndex, settingsModel.currentIndex)
            compare(cell(list.currentIndex).currentFile, settingsModel.currentImage)

            settingsModel.reset()
            compare(list.count, 0)
            compare(list.currentIndex, -1)
            settingsModel.loadImages(["/photos/again.jpg"], true)
            compare(list.count, 1)
            compare(list.currentIndex, -1)
        }

        function test_current_image_is_kept_in_view() {
            open(paths(8))
            settingsModel.currentIndex = 7
            tryVerify(() => list.contentX + list.width >= list.contentWidth - 1)
            verify(list.itemAtIndex(7).isCurrentItem)

            // A rebuild of the model keeps the current image and its position.
            const x = list.contentX
            settingsModel.setParam("Denoise", "enabled", true)
            wait(0)
            compare(list.currentIndex, 7)
            compare(list.contentX, x)

            settingsModel.currentIndex = 0
            tryCompare(list, "contentX", 0)
        }
    }
}
