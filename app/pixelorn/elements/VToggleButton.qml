import QtQuick
import QtQuick.Controls.impl

// Two text segments of which one is selected. A click on the other segment selects it and emits
// clicked(); setValue() restores a stored choice silently.
Item {
    id: _top

    // IN
    required property string leftText
    required property string rightText
    property url leftIcon: ""
    property url rightIcon: ""
    property bool isAuto: false

    // OUT
    readonly property alias value: _state.selectedIndex
    readonly property string currentText: value === 0 ? leftText : rightText
    signal clicked()

    function setValue(index) {
        if (index === 0 || index === 1)
            _state.selectedIndex = index
    }

    implicitHeight: 28

    QtObject {
        id: _state
        property int selectedIndex: 0
    }

    Row {
        anchors.fill: parent

        Repeater {
            model: 2

            VRoundedRectangle {
                id: segment

                required property int index
                readonly property string text: index === 0 ? _top.leftText : _top.rightText
                readonly property url iconSource: index === 0 ? _top.leftIcon : _top.rightIcon
                readonly property bool selected: _state.selectedIndex === index
                readonly property color foreground: !_top.enabled ? baseTheme.color.base30
                                                    : _top.isAuto && selected ? baseTheme.color.auto70
                                                    : baseTheme.color.base10

                objectName: index === 0 ? "leftSegment" : "rightSegment"
                width: _top.width / 2
                height: _top.height
                radius: baseTheme.radius
                topLeftRounded: index === 0
                bottomLeftRounded: index === 0
                topRightRounded: index === 1
                bottomRightRounded: index === 1
                color: selected ? (_top.isAuto ? baseTheme.color.auto50 : baseTheme.color.base80)
                                : area.containsMouse ? baseTheme.color.base70 : baseTheme.color.base60

                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    opacity: segment.selected ? 1 : 0.7

                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        sourceSize: Qt.size(16, 16)
                        visible: segment.iconSource.toString() !== ""
                        source: segment.iconSource
                        color: segment.foreground
                    }

                    VLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.text
                        color: segment.foreground
                    }
                }

                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (segment.selected)
                            return
                        _state.selectedIndex = segment.index
                        _top.clicked()
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: baseTheme.color.base70
    }
}
