import QtQuick

import "CropMath.js" as CropMath

// Eight pointer areas on the sides and corners of the crop selection (`target`). Drags become
// requested sizes that put the held sides under the pointer and keep the opposite ones, bounded
// by the target's parent and fitted to a locked ratio; with a free ratio the selection's
// proportions are stored after every resize.
Item {
    id: _top

    enum Handle { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8 }

    // IN
    required property var controlState
    required property var target
    required property size cropAspectRatio
    // OUT: the sides held by the pressed pointer area
    readonly property int lockedSides: _private.lockedSides

    // OUT: a requested size; the owner applies it before the emit returns
    signal setSize(real width, real height)

    function fixAspectRatio(width, height) {
        return _private.fixAspectRatio(width, height)
    }

    QtObject {
        id: _state

        readonly property bool isLocked: CropMath.isLocked(_top.cropAspectRatio)
        readonly property real parentWidth: _top.target && _top.target.parent ? _top.target.parent.width : 0
        readonly property real parentHeight: _top.target && _top.target.parent ? _top.target.parent.height : 0
        readonly property size bounds: Qt.size(parentWidth, parentHeight)
    }

    QtObject {
        id: _private

        property size prevRatio: Qt.size(-1, -1)
        property int lockedSides: CropMath.Handle.None

        function selection() {
            return Qt.size(_top.target.width, _top.target.height)
        }

        function fixAspectRatio(width, height) {
            return CropMath.boundedRequest(width, height, _top.cropAspectRatio, lockedSides, selection(), _state.bounds)
        }

        function setSize(width, height) {
            const size = fixAspectRatio(width, height)
            if (size === undefined)
                return
            _top.setSize(size.width, size.height)
            if (!CropMath.isLocked(_top.cropAspectRatio))
                _top.controlState.setCropRatio(CropMath.freeRatio(selection()))
        }

        function requestFrom(handle, area, pos) {
            const p = area.mapToItem(_top.target.parent, pos.x, pos.y)
            const rect = Qt.rect(_top.target.x, _top.target.y, _top.target.width, _top.target.height)
            const size = CropMath.requestedSize(handle, p, rect, _state.bounds)
            setSize(size.width, size.height)
        }

        function handleUpdate() {
            if (!_top.target)
                return
            const update = CropMath.ratioUpdate(prevRatio, _top.cropAspectRatio, lockedSides, selection(), _state.bounds)
            if (!update.remember)
                return
            if (update.size !== undefined)
                setSize(update.size.width, update.size.height)
            prevRatio = _top.cropAspectRatio
        }
    }

    onCropAspectRatioChanged: _private.handleUpdate()
    onVisibleChanged: _private.handleUpdate()

    component EdgeArea: MouseArea {
        required property int handle
        readonly property bool horizontal: handle === CropMath.Handle.Left || handle === CropMath.Handle.Right

        acceptedButtons: Qt.LeftButton
        cursorShape: horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor
        drag.target: _top.target
        drag.axis: horizontal ? Drag.XAxis : Drag.YAxis
        drag.threshold: 0
        onPressed: _private.lockedSides = handle
        onReleased: _private.lockedSides = CropMath.Handle.None
        onCanceled: _private.lockedSides = CropMath.Handle.None
        onMouseXChanged: if (horizontal && drag.active) _private.requestFrom(handle, this, Qt.point(mouseX, mouseY))
        onMouseYChanged: if (!horizontal && drag.active) _private.requestFrom(handle, this, Qt.point(mouseX, mouseY))
    }

    component CornerArea: MouseArea {
        id: corner

        required property int handle

        function resize() {
            if (pressed)
                _private.requestFrom(handle, corner, Qt.point(mouseX, mouseY))
        }

        width: 15
        height: 15
        acceptedButtons: Qt.LeftButton
        drag.target: _top.target
        drag.axis: Drag.XAndYAxis
        drag.threshold: 0
        onPressed: { _private.lockedSides = handle; Qt.callLater(resize) }
        onReleased: _private.lockedSides = CropMath.Handle.None
        onCanceled: _private.lockedSides = CropMath.Handle.None
        onPositionChanged: Qt.callLater(resize)
    }

    EdgeArea {
        objectName: "leftEdge"
        handle: CropMath.Handle.Left
        width: 10
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; leftMargin: -8 }
    }
    EdgeArea {
        objectName: "rightEdge"
        handle: CropMath.Handle.Right
        width: 10
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom; rightMargin: -8 }
    }
    EdgeArea {
        objectName: "bottomEdge"
        handle: CropMath.Handle.Bottom
        height: 10
        anchors { bottom: parent.bottom; left: parent.left; right: parent.right; bottomMargin: -8 }
    }
    EdgeArea {
        objectName: "topEdge"
        handle: CropMath.Handle.Top
        height: 10
        anchors { top: parent.top; left: parent.left; right: parent.right; topMargin: -8 }
    }
    CornerArea {
        objectName: "topLeftCorner"
        handle: CropMath.Handle.Top | CropMath.Handle.Left
        cursorShape: Qt.SizeFDiagCursor
        anchors { top: parent.top; left: parent.left; topMargin: -8; leftMargin: -8 }
    }
    CornerArea {
        objectName: "topRightCorner"
        handle: CropMath.Handle.Top | CropMath.Handle.Right
        cursorShape: Qt.SizeBDiagCursor
        anchors { top: parent.top; right: parent.right; topMargin: -8; rightMargin: -8 }
    }
    CornerArea {
        objectName: "bottomLeftCorner"
        handle: CropMath.Handle.Bottom | CropMath.Handle.Left
        cursorShape: Qt.SizeBDiagCursor
        anchors { bottom: parent.bottom; left: parent.left; bottomMargin: -8; leftMargin: -8 }
    }
    CornerArea {
        objectName: "bottomRightCorner"
        handle: CropMath.Handle.Bottom | CropMath.Handle.Right
        cursorShape: Qt.SizeFDiagCursor
        anchors { bottom: parent.bottom; right: parent.right; bottomMargin: -8; rightMargin: -8 }
    }
}
