import QtQuick

// A rectangle whose corners are rounded one by one: each square corner is a quarter-size square
// child covering the rounded one. The covers come first, so a caller's content draws above them.
Rectangle {
    id: _top

    // IN
    property bool topLeftRounded: true
    property bool topRightRounded: true
    property bool bottomLeftRounded: true
    property bool bottomRightRounded: true

    Rectangle {
        anchors { top: parent.top; left: parent.left }
        width: parent.width / 2
        height: parent.height / 2
        color: _top.color
        visible: !_top.topLeftRounded
    }

    Rectangle {
        anchors { top: parent.top; right: parent.right }
        width: parent.width / 2
        height: parent.height / 2
        color: _top.color
        visible: !_top.topRightRounded
    }

    Rectangle {
        anchors { bottom: parent.bottom; left: parent.left }
        width: parent.width / 2
        height: parent.height / 2
        color: _top.color
        visible: !_top.bottomLeftRounded
    }

    Rectangle {
        anchors { bottom: parent.bottom; right: parent.right }
        width: parent.width / 2
        height: parent.height / 2
        color: _top.color
        visible: !_top.bottomRightRounded
    }
}
