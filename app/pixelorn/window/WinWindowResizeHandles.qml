import QtQuick

// Invisible grips along the edges and corners of a frameless window. Holding the left button on a
// grip for 100 ms starts the system resize with the grip's edges; a shorter press does nothing.
// Later grips lie above earlier ones, so the corners win over the edges.
Item {
    id: _top

    // IN: the window to resize (anything with startSystemResize)
    required property var window

    readonly property int gripSize: 5

    Repeater {
        model: [
            { name: "left", edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
            { name: "right", edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
            { name: "bottom", edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
            { name: "top", edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
            { name: "topLeft", edges: Qt.TopEdge | Qt.LeftEdge, cursor: Qt.SizeFDiagCursor },
            { name: "topRight", edges: Qt.TopEdge | Qt.RightEdge, cursor: Qt.SizeBDiagCursor },
            { name: "bottomLeft", edges: Qt.BottomEdge | Qt.LeftEdge, cursor: Qt.SizeBDiagCursor },
            { name: "bottomRight", edges: Qt.BottomEdge | Qt.RightEdge, cursor: Qt.SizeFDiagCursor }
        ]

        delegate: MouseArea {
            required property var modelData
            readonly property bool onLeft: modelData.edges & Qt.LeftEdge
            readonly property bool onRight: modelData.edges & Qt.RightEdge
            readonly property bool onTop: modelData.edges & Qt.TopEdge
            readonly property bool onBottom: modelData.edges & Qt.BottomEdge
            readonly property bool horizontalOnly: (onLeft || onRight) && !onTop && !onBottom
            readonly property bool verticalOnly: (onTop || onBottom) && !onLeft && !onRight

            objectName: modelData.name
            x: onRight ? _top.width - _top.gripSize : 0
            y: onBottom ? _top.height - _top.gripSize : 0
            width: verticalOnly ? _top.width : _top.gripSize
            height: horizontalOnly ? _top.height : _top.gripSize
            acceptedButtons: Qt.LeftButton
            cursorShape: modelData.cursor
            pressAndHoldInterval: 100
            onPressAndHold: _top.window.startSystemResize(modelData.edges)
        }
    }
}
