import QtQuick
import QtQuick.Controls.impl

// The cross in the top-right corner of a dialog or notice. Only the 16 x 16 cross reacts; the
// caller decides what closing means.
Item {
    id: _top

    // IN
    property color iconColor: baseTheme.color.base30
    property color iconHoveredColor: baseTheme.color.base50

    // OUT
    signal close()

    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    width: cross.implicitWidth + 24
    height: cross.implicitHeight + 24

    Item {
        id: cross
        objectName: "cross"
        anchors.centerIn: parent
        implicitWidth: 16
        implicitHeight: 16
        width: implicitWidth
        height: implicitHeight

        IconImage {
            anchors.fill: parent
            anchors.margins: 3
            sourceSize: Qt.size(10, 10)
            source: baseTheme.icon.close10
            fillMode: Image.PreserveAspectFit
            color: crossArea.containsMouse ? _top.iconHoveredColor : _top.iconColor
        }

        MouseArea {
            id: crossArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: _top.close()
        }
    }
}
