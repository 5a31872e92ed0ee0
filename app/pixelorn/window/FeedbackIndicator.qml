import QtQuick
import pixelorn

// The title bar's "Feedback" button, shown while no update is available.
Rectangle {
    id: _top

    signal clicked()

    radius: 3
    color: "transparent"
    border.width: 1
    border.color: _mouse.containsMouse ? baseTheme.color.base30 : baseTheme.color.base50
    implicitWidth: label.implicitWidth + 10
    implicitHeight: 22

    VLabel {
        id: label
        anchors.centerIn: parent
        color: _mouse.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20
        text: qsTr("Feedback")
    }

    MouseArea {
        id: _mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: _top.clicked()
    }
}
