import QtQuick

// The draggable divider of the split view.
Rectangle {
    id: _top

    // IN
    required property int previewWidth
    property int padding: width

    signal updatePosition(real xPos)

    function updateDividerValue() {
        let dx = splitMouseArea.mouseX - splitMouseArea.x0
        const offset = anchors.horizontalCenterOffset
        const boundary = parent.width / 2 - padding
        if (offset + dx < -boundary || offset + dx > boundary)
            dx = 0
        anchors.horizontalCenterOffset = offset + dx
        if (previewWidth !== 0)
            updatePosition(0.5 + anchors.horizontalCenterOffset / previewWidth)
    }

    width: 4
    height: parent ? parent.height : 0
    color: "#FFFFFF"
    opacity: 0.5

    MouseArea {
        id: splitMouseArea

        property int x0: -1
        property int mouseX: x0

        anchors.fill: parent
        anchors.leftMargin: -16
        anchors.rightMargin: -16
        hoverEnabled: true
        cursorShape: containsMouse || pressed ? Qt.SplitHCursor : Qt.ArrowCursor
        onEntered: _top.opacity = 0.8
        onExited: _top.opacity = 0.5
        onPressed: mouse => x0 = Math.floor(mouse.x)
        onPositionChanged: mouse => {
            if (!pressed)
                return
            mouseX = Math.floor(mouse.x)
            _top.updateDividerValue()
        }
    }
}
