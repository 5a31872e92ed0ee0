import QtQuick
import pixelorn

// The title bar's "Feedback" link, shown while no update is announced there.
Rectangle {
    id: _top

    signal openFeedback()

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    radius: 3
    color: "transparent"
    border.width: 1
    border.color: hover.hovered ? baseTheme.color.base30 : baseTheme.color.base50

    VLabel {
        id: label
        anchors.centerIn: parent
        text: qsTr("Feedback")
        color: hover.hovered ? baseTheme.color.base10 : baseTheme.color.base20
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: _top.openFeedback()
    }
}
