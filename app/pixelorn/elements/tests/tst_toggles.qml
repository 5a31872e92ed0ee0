import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 200

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: toggleButtonComponent
        VToggleButton {
            width: 200
            leftText: "Add"
            rightText: "Subtract"
        }
    }

    Component {
        id: toggleIconComponent
        VToggleIcon {
            width: 300
            icons: [baseTheme.icon.viewSingle, baseTheme.icon.viewSplit, baseTheme.icon.viewSideBySide]
            iconSizes: [Qt.size(28, 16), Qt.size(28, 16), Qt.size(28, 16)]
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Toggles"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        function segmentsOf(toggle) {
            const segments = []
            for (let segment; (segment = findChild(toggle, "segment" + segments.length));)
                segments.push(segment)
            return segments
        }

        function test_toggleButtonClicks() {
            const toggle = createTemporaryObject(toggleButtonComponent, root)
            compare(toggle.height, 28)
            compare(toggle.value, 0)
            compare(toggle.currentText, "Add")
            const clicked = spy(toggle, "clicked")
            mouseClick(toggle, 50, 14)
            compare(clicked.count, 0, "the selected segment does nothing")
            mouseClick(toggle, 150, 14)
            compare(clicked.count, 1)
            compare(toggle.value, 1)
            compare(toggle.currentText, "Subtract")
            mouseClick(toggle, 150, 14)
            compare(clicked.count, 1)
        }

        function test_toggleButtonSetValue_data() {
            return [
                { tag: "right", index: 1, value: 1 },
                { tag: "left", index: 0, value: 0 },
                { tag: "two", index: 2, value: 0 },
                { tag: "minus one", index: -1, value: 0 },
                { tag: "text", index: "1", value: 0 },
            ]
        }

        function test_toggleButtonSetValue(data) {
            const toggle = createTemporaryObject(toggleButtonComponent, root)
            const clicked = spy(toggle, "clicked")
            toggle.setValue(data.index)
            compare(toggle.value, data.value)
            compare(clicked.count, 0)
        }

        function test_toggleButtonColours() {
            const c = baseTheme.color
            const toggle = createTemporaryObject(toggleButtonComponent, root)
            const left = findChild(toggle, "leftSegment")
            const right = findChild(toggle, "rightSegment")
            compare(left.color, c.base80)
            compare(right.color, c.base60)
            mouseMove(toggle, 150, 14)
            tryCompare(right, "color", c.base70)
            toggle.isAuto = true
            compare(left.color, c.auto50)
            compare(left.foreground, c.auto70)
            compare(right.foreground, c.base10)
            toggle.enabled = false
            compare(left.foreground, c.base30)
        }

        function test_toggleIconClicks() {
            const toggle = createTemporaryObject(toggleIconComponent, root)
            compare(toggle.height, 34)
            const changed = spy(toggle, "valueChanged")
            mouseClick(toggle, 50, 17)
            compare(changed.count, 0, "the selected segment changes nothing")
            mouseClick(toggle, 250, 17)
            compare(toggle.value, 2)
            mouseClick(toggle, 150, 17)
            compare(toggle.value, 1)
            compare(changed.count, 2)
        }

        function test_toggleIconSetValue_data() {
            return [
                { tag: "last", index: 2, value: 2 },
                { tag: "minus one", index: -1, value: 0 },
                { tag: "count", index: 3, value: 0 },
            ]
        }

        function test_toggleIconSetValue(data) {
            const toggle = createTemporaryObject(toggleIconComponent, root)
            toggle.setValue(data.index)
            compare(toggle.value, data.value)
        }

        // Segments: the ends rounded outside, the middle square; two icons have no middle; a single
        // icon still shows both ends, each selecting it.
        function test_toggleIconSegments_data() {
            const i = baseTheme.icon
            return [
                { tag: "three", icons: [i.viewSingle, i.viewSplit, i.viewSideBySide], selects: [0, 1, 2] },
                { tag: "two", icons: [i.viewSingle, i.viewSplit], selects: [0, 1] },
                { tag: "one", icons: [i.viewSingle], selects: [0, 0] },
            ]
        }

        function test_toggleIconSegments(data) {
            const toggle = createTemporaryObject(toggleIconComponent, root, {
                icons: data.icons, iconSizes: data.icons.map(() => Qt.size(28, 16)) })
            const segments = segmentsOf(toggle)
            compare(segments.length, data.selects.length)
            compare(segments.map(s => s.iconIndex), data.selects)
            const first = segments[0]
            const last = segments[segments.length - 1]
            verify(first.topLeftRounded && !first.topRightRounded)
            verify(last.topRightRounded && !last.topLeftRounded)
            for (let i = 1; i < segments.length - 1; ++i)
                verify(!segments[i].topLeftRounded && !segments[i].topRightRounded)
            const width = toggle.width / segments.length
            mouseClick(toggle, width * (segments.length - 0.5), 17)
            compare(toggle.value, data.selects[data.selects.length - 1])
        }

        function test_toggleIconColours() {
            const c = baseTheme.color
            const toggle = createTemporaryObject(toggleIconComponent, root)
            const segments = segmentsOf(toggle)
            compare(segments[0].color, c.primary50)
            compare(segments[1].color, c.base70)
            mouseMove(toggle, 150, 17)
            tryCompare(segments[1], "color", c.base50)
            toggle.enabled = false
            compare(segments[0].color, c.base80)
        }
    }
}
