import QtQuick

import "../PreviewMath.js" as PreviewMath

// One box per detected face; selected faces in yellow. Clicking a box reports its index.
Item {
    id: _top

    // IN
    required property real currentZoom
    required property rect roi
    required property var faceLandmarks
    required property var selectedFaces
    property bool small: false

    signal toggleFace(int index)

    Repeater {
        model: _top.faceLandmarks || []

        Rectangle {
            id: box

            required property var modelData
            required property int index
            readonly property var geometry: PreviewMath.faceBox(modelData, _top.currentZoom, osUtils.devicePixelRatio,
                                                                _top.small, _top.roi)
            readonly property bool selected: !!_top.selectedFaces && _top.selectedFaces.indexOf(index) >= 0
            readonly property color faceColor: selected ? "yellow" : "grey"

            objectName: "faceBox" + index
            x: geometry.x
            y: geometry.y
            width: geometry.width
            height: geometry.height
            border.width: geometry.border
            border.color: faceColor
            color: geometry.dot ? faceColor : "transparent"
            radius: geometry.radius

            Rectangle {
                objectName: "innerFrame"
                anchors.fill: parent
                anchors.margins: border.width
                visible: !_top.small
                border.width: box.geometry.innerBorder
                border.color: "black"
                color: "transparent"
                radius: box.geometry.innerRadius
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _top.toggleFace(box.index)
            }
        }
    }
}
