import QtQuick
import QtQuick.Layouts

// The Autopilot marker: a solid green dot while a setting holds Autopilot's value, a dimmed ring
// once it differs. Hosts decide when it is visible and whether it is modified.
Rectangle {
    id: _top

    enum Size { Regular = 0, Small = 1 }

    // IN
    property bool modified: false
    property string innerColor: baseTheme.color.base60
    property int size: VAutoPilotIndicator.Size.Regular

    width: size === VAutoPilotIndicator.Size.Small ? 4 : 6
    height: width
    Layout.preferredWidth: width
    Layout.preferredHeight: height
    radius: width / 2
    color: baseTheme.color.auto50
    opacity: modified ? 0.7 : 1

    Rectangle {
        objectName: "innerDisc"
        anchors.centerIn: parent
        width: _top.width - 2
        height: width
        radius: width / 2
        color: _top.innerColor
        opacity: _top.modified ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: 100 }
        }
    }
}
