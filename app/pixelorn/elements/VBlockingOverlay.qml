import QtQuick

// The veil behind a modal panel: it fills its parent and takes every click, hover and wheel turn
// meant for what lies beneath, reporting left and right clicks.
Rectangle {
    id: _top

    // OUT
    signal clicked(var mouse)

    anchors.fill: parent
    color: "black"
    opacity: 0.75

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onClicked: mouse => _top.clicked(mouse)
        onWheel: wheel => wheel.accepted = true
    }
}
