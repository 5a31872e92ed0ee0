import QtQuick
import QtQuick.Layouts
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    FocusScope {
        id: globalFocus
        y: 200
        width: 10
        height: 10
    }

    Component {
        id: sliderComponent
        VSlider {
            width: 300
            from: 1
            to: 100
            defaultValue: 50
            labelText: "Strength"
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Slider"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        function make(properties) {
            const slider = createTemporaryObject(sliderComponent, root, properties)
            waitForRendering(slider)
            return slider
        }

        function parts(slider) {
            return {
                track: findChild(slider, "track"),
                box: findChild(slider, "textBox"),
                mark: findChild(slider, "autoPilotIndicator"),
                tick: findChild(slider, "autoPilotTick"),
            }
        }

        function type(text) {
            for (const character of text)
                keyClick(character)
        }

        function test_autopilotMarks_data() {
            return [
                { tag: "no value", props: {}, mark: false, tick: false },
                { tag: "minus one below the range", props: { from: 0, autoValue: -1 }, mark: false, tick: false },
                { tag: "above the range", props: { autoValue: 101 }, mark: false, tick: false },
                { tag: "equal", props: { autoValue: 50 }, mark: true, modified: false, tick: false },
                { tag: "one step away", props: { autoValue: 51 }, mark: true, modified: true, tick: true },
                { tag: "at the lower end", props: { autoValue: 1, defaultValue: 1 }, mark: true, modified: false, tick: false },
                { tag: "one hundredth step away", props: { from: 0, to: 1, decimal: 2, defaultValue: 0.5, autoValue: 0.51 },
                  mark: true, modified: false, tick: false },
                { tag: "two hundredth steps away", props: { from: 0, to: 1, decimal: 2, defaultValue: 0.5, autoValue: 0.52 },
                  mark: true, modified: true, tick: true },
            ]
        }

        function test_autopilotMarks(data) {
            const p = parts(make(data.props))
            compare(p.mark.visible, data.mark)
            if (data.mark)
                compare(p.mark.modified, data.modified)
            compare(p.mark.size, VAutoPilotIndicator.Size.Small)
            compare(p.tick.visible, data.tick)
        }

        function test_tickPosition() {
            const slider = make({ from: 0, to: 100, autoValue: 25 })
            const p = parts(slider)
            const expected = p.track.leftPadding + 0.25 * (p.track.availableWidth - 12) + 5.5
            fuzzyCompare(p.tick.x, expected, 0.001)
            compare(p.tick.width, 1)
            compare(p.tick.height, 7)
        }

        function test_defaultValueOnce() {
            const slider = make()
            compare(slider.value, 50)
            compare(parts(slider).box.text, "50")
            slider.defaultValue = 20
            compare(slider.value, 50)
        }

        function test_writtenValuePassesThrough() {
            const slider = make({ decimal: 1 })
            slider.value = 12.3
            fuzzyCompare(slider.value, 12.3, 1e-9)
            compare(parts(slider).box.text, "12")
            compare(parts(slider).track.stepSize, 0.1)
        }

        function test_typingAboveTheTopClamps() {
            const slider = make()
            const edited = spy(slider, "edited")
            const p = parts(slider)
            p.box.forceActiveFocus()
            type("150")
            compare(p.box.text, "100")
            compare(slider.value, 100)
            verify(edited.count > 0)
            keyClick(Qt.Key_Return)
            verify(globalFocus.activeFocus)
            compare(slider.value, 100)
        }

        function test_emptyTextIsRestored() {
            const slider = make()
            const released = spy(slider, "released")
            const p = parts(slider)
            p.box.forceActiveFocus()
            keyClick(Qt.Key_Backspace)
            compare(p.box.text, "0")
            keyClick(Qt.Key_Return)
            compare(released.count, 1)
            compare(p.box.text, "50")
            compare(slider.value, 50)
        }

        function test_escapeKeepsAnAcceptableEdit() {
            const slider = make()
            const released = spy(slider, "released")
            const p = parts(slider)
            p.box.forceActiveFocus()
            type("42")
            compare(slider.value, 42)
            keyClick(Qt.Key_Escape)
            verify(globalFocus.activeFocus)
            compare(released.count, 1)
            compare(slider.value, 42)
            compare(p.box.text, "42")
        }

        function test_leadingZerosDropped() {
            const slider = make({ from: 0 })
            const p = parts(slider)
            p.box.forceActiveFocus()
            type("007")
            keyClick(Qt.Key_Return)
            compare(p.box.text, "7")
            compare(slider.value, 7)
        }

        function test_focusTakesTheWholeNumber() {
            const slider = make({ decimal: 1 })
            slider.value = 12.4
            const p = parts(slider)
            p.box.forceActiveFocus()
            compare(p.box.selectedText, "12")
            compare(slider.value, 12)
        }

        function test_arrowKeys_data() {
            return [
                { tag: "up", start: 50, key: Qt.Key_Up, value: 51 },
                { tag: "down", start: 50, key: Qt.Key_Down, value: 49 },
                { tag: "up at the top", start: 100, key: Qt.Key_Up, value: 100 },
                { tag: "down at the bottom", start: 1, key: Qt.Key_Down, value: 1 },
            ]
        }

        function test_arrowKeys(data) {
            const slider = make()
            const p = parts(slider)
            p.box.forceActiveFocus()
            slider.value = data.start
            keyClick(data.key)
            fuzzyCompare(slider.value, data.value, 1e-9)
            compare(p.box.text, String(Math.round(data.value)))
        }

        function test_hiddenTextBox() {
            const slider = make({ showTextBox: false })
            const p = parts(slider)
            verify(!p.box.visible)
            compare(p.box.Layout.preferredWidth, 0)
            compare(p.box.Layout.preferredHeight, 0)
            compare(p.track.width, slider.width)
        }

        function test_releasedAfterDrag() {
            const slider = make({ from: 0 })
            const moved = spy(slider, "moved")
            const released = spy(slider, "released")
            const track = parts(slider).track
            mouseDrag(track, track.width / 2, track.height / 2, track.width / 4, 0)
            verify(moved.count > 0)
            compare(released.count, 1)
            verify(slider.value > 60)
        }

        function test_colours() {
            const slider = make()
            const track = parts(slider).track
            compare(track.background.color, baseTheme.color.base70)
            compare(track.background.children[0].color, baseTheme.color.primary50)
            compare(track.handle.color, baseTheme.color.base10)
            slider.enabled = false
            compare(track.background.children[0].color, baseTheme.color.base50)
            compare(track.handle.color, baseTheme.color.base30)
        }
    }
}
