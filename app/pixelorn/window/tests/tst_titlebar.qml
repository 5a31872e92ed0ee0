import QtQuick
import QtTest
import pixelorn
import "../clickTiming.js" as ClickTiming

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: controlsComponent
        WinWindowControls { height: 30 }
    }

    Component {
        id: feedbackComponent
        FeedbackIndicator {}
    }

    Component {
        id: gripsComponent
        WinWindowResizeHandles { width: 400; height: 300 }
    }

    TestCase {
        name: "TitleBar"
        when: windowShown

        function test_feedbackIndicator() {
            const indicator = createTemporaryObject(feedbackComponent, root)
            compare(indicator.radius, 3)
            compare(indicator.border.color, Qt.color(baseTheme.color.base50))
            const opened = createTemporaryObject(spyComponent, root, { target: indicator, signalName: "openFeedback" })
            mouseMove(indicator, indicator.width / 2, indicator.height / 2)
            tryCompare(indicator.border, "color", Qt.color(baseTheme.color.base30))
            mouseClick(indicator)
            compare(opened.count, 1)
        }

        function test_doubleClickTiming_data() {
            return [
                { tag: "first click", last: 0, now: 1000, toggles: false },
                { tag: "499 ms apart", last: 1700000000000, now: 1700000000499, toggles: true },
                { tag: "500 ms apart", last: 1700000000000, now: 1700000000500, toggles: false },
                { tag: "long apart", last: 1700000000000, now: 1700000009000, toggles: false },
            ]
        }

        function test_doubleClickTiming(data) {
            compare(ClickTiming.isDoubleClick(data.last, data.now), data.toggles)
        }

        function test_windowBoxes_data() {
            return [
                { tag: "windowed", state: Window.Windowed, maximizeGlyph: 0xE922 },
                { tag: "maximized", state: Window.Maximized, maximizeGlyph: 0xE923 },
                { tag: "full screen", state: Window.FullScreen, maximizeGlyph: 0xE923 },
            ]
        }

        function test_windowBoxes(data) {
            const controls = createTemporaryObject(controlsComponent, root, { windowState: data.state })
            waitForRendering(controls)
            compare(controls.width, 150)
            const box = findChild(controls, "maximize")
            compare(box.children[0].text, PlatformChrome.glyph(data.maximizeGlyph))
            verify(box.children[0].text !== "")

            // Each box emits its own signal and only that one.
            for (const name of ["minimize", "maximize", "close"]) {
                const spy = createTemporaryObject(spyComponent, root, { target: controls, signalName: name })
                mouseClick(findChild(controls, name))
                compare(spy.count, 1, name)
            }
        }

        function test_cornersWinOverEdges() {
            const grips = createTemporaryObject(gripsComponent, root, { window: root.Window.window })
            const at = (x, y) => grips.childAt(x, y).objectName
            compare(at(399, 299), "bottomRight")
            compare(at(0, 0), "topLeft")
            compare(at(399, 0), "topRight")
            compare(at(0, 299), "bottomLeft")
            compare(at(200, 2), "top")
            compare(at(200, 297), "bottom")
            compare(at(2, 150), "left")
            compare(at(397, 150), "right")
            compare(grips.childAt(200, 150), null)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
