import QtQuick
import QtQuick.Controls
import pixelorn

// The on/off switch: a Qt switch with a slim track, a round knob and, where Autopilot has an
// opinion, its marker just left of the switch.
Switch {
    id: _top

    enum Align { Left = 0, Right = 1 }

    // IN
    property int alignment: VSwitch.Align.Left
    property color selectedColor: baseTheme.color.primary50
    property color unselectedColor: baseTheme.color.base50
    property color disabledColor: baseTheme.color.base70
    property color pressedColor: baseTheme.color.base30
    property var autoValue: null

    indicator: Rectangle {
        implicitWidth: 28
        implicitHeight: implicitWidth / 2
        x: _top.alignment === VSwitch.Align.Right ? _top.width - _top.rightPadding - width : _top.leftPadding
        y: _top.topPadding + (_top.availableHeight - height) / 2
        radius: 8
        color: !_top.enabled ? _top.disabledColor : _top.checked ? _top.selectedColor : _top.unselectedColor

        Behavior on color {
            ColorAnimation { duration: 100 }
        }

        Rectangle {
            objectName: "knob"
            width: parent.implicitHeight
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: _top.checked ? parent.width - width : 0
            color: _top.pressed || !_top.enabled ? _top.pressedColor : baseTheme.color.base10

            Behavior on x {
                NumberAnimation { duration: 100 }
            }
        }
    }

    VAutoPilotIndicator {
        objectName: "autoPilotIndicator"
        x: -4 - width
        anchors.verticalCenter: parent.verticalCenter
        visible: _top.autoValue === true || (_top.autoValue === false && _top.checked)
        modified: !AutopilotMatch.matchesAuto(_top.checked, _top.autoValue)
    }
}
