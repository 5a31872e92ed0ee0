import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 300
    height: 200

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: switchComponent
        VSwitch { x: 50; width: 120; height: 30 }
    }

    Component {
        id: alertComponent
        VAlertSwitch { x: 50; width: 120; height: 30 }
    }

    TestCase {
        name: "Switches"
        when: windowShown

        // The mark shows where Autopilot has an opinion that the user can see: always for true,
        // for false only while the switch is on (then it is modified).
        function test_autopilotMark_data() {
            return [
                { tag: "no opinion, off", autoValue: null, checked: false, visible: false },
                { tag: "no opinion, on", autoValue: null, checked: true, visible: false },
                { tag: "undefined, on", autoValue: undefined, checked: true, visible: false },
                { tag: "true, on", autoValue: true, checked: true, visible: true, modified: false },
                { tag: "true, off", autoValue: true, checked: false, visible: true, modified: true },
                { tag: "false, on", autoValue: false, checked: true, visible: true, modified: true },
                { tag: "false, off", autoValue: false, checked: false, visible: false },
            ]
        }

        function test_autopilotMark(data) {
            const control = createTemporaryObject(switchComponent, root,
                                                  { autoValue: data.autoValue, checked: data.checked })
            const mark = findChild(control, "autoPilotIndicator")
            compare(mark.visible, data.visible)
            if (data.visible)
                compare(mark.modified, data.modified)
            // Right edge 4 pixels left of the switch, vertically centred.
            compare(mark.x + mark.width, -4)
            compare(mark.y + mark.height / 2, control.height / 2)
        }

        function test_trackColour_data() {
            const c = baseTheme.color
            return [
                { tag: "off", props: {}, track: c.base50, knob: c.base10 },
                { tag: "on", props: { checked: true }, track: c.primary50, knob: c.base10 },
                { tag: "disabled on", props: { checked: true, enabled: false }, track: c.base70, knob: c.base30 },
            ]
        }

        function test_trackColour(data) {
            const control = createTemporaryObject(switchComponent, root, data.props)
            tryCompare(control.indicator, "color", data.track)
            compare(findChild(control, "knob").color, data.knob)
        }

        function test_knobFollowsTheState() {
            const control = createTemporaryObject(switchComponent, root)
            const knob = findChild(control, "knob")
            compare(knob.x, 0)
            mouseClick(control)
            verify(control.checked)
            tryCompare(knob, "x", control.indicator.width - knob.width)
        }

        function test_alignment() {
            const left = createTemporaryObject(switchComponent, root)
            compare(left.indicator.x, left.leftPadding)
            compare(left.indicator.width, 28)
            compare(left.indicator.height, 14)
            const right = createTemporaryObject(alertComponent, root, { checked: true })
            compare(right.indicator.x + right.indicator.width, right.width - right.rightPadding)
            tryCompare(right.indicator, "color", baseTheme.color.alert50)
        }
    }
}
