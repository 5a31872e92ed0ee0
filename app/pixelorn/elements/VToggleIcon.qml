import QtQuick

// A row of icon segments of which one is selected (the preview's view modes). The end segments are
// rounded on their outer side; a single icon still shows both ends, each selecting it.
Item {
    id: _top

    // IN
    required property var icons
    required property var iconSizes

    // OUT
    readonly property alias value: _state.selectedIndex

    function setValue(index) {
        if (index >= 0 && index < icons.length)
            _state.selectedIndex = index
    }

    implicitHeight: 34

    QtObject {
        id: _state
        property int selectedIndex: 0
        readonly property int segmentCount: _top.icons.length === 0 ? 0 : Math.max(2, _top.icons.length)
    }

    Row {
        anchors.fill: parent

        Repeater {
            model: _state.segmentCount

            VRoundedRectangle {
                id: segment

                required property int index
                readonly property int iconIndex: Math.min(index, _top.icons.length - 1)
                readonly property bool first: index === 0
                readonly property bool last: index === _state.segmentCount - 1

                objectName: "segment" + index

                width: _top.width / _state.segmentCount
                height: _top.height
                radius: 4
                topLeftRounded: first
                bottomLeftRounded: first
                topRightRounded: last
                bottomRightRounded: last
                color: !_top.enabled ? baseTheme.color.base80
                       : _state.selectedIndex === iconIndex ? baseTheme.color.primary50
                       : area.containsMouse ? baseTheme.color.base50
                       : baseTheme.color.base70

                Image {
                    anchors.centerIn: parent
                    width: _top.iconSizes[segment.iconIndex].width
                    height: _top.iconSizes[segment.iconIndex].height
                    fillMode: Image.PreserveAspectFit
                    source: _top.icons[segment.iconIndex]
                    opacity: _top.enabled ? 1 : 0.6
                }

                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: _state.selectedIndex = segment.iconIndex
                }
            }
        }
    }
}
