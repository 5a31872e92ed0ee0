import QtQuick

import pixelorn

import "CropMath.js" as CropMath

// The crop window of the single view: a selection centred in the overlay while the image is
// dragged beneath it; the view moves the overlay while a handle resizes the selection. Publishes
// the selection as a fraction of the overlay and the image layer's drag area, applies the sizes
// the handles request and stops them at the image's edges.
Item {
    id: _top

    // IN
    required property var controlState
    required property size fullImageSize
    required property var cropAspect
    property rect currentCropRect: Qt.rect(0, 0, 1, 1)
    property point cropPoint: Qt.point(0, 0)
    required property real cropX
    required property real cropY
    required property real cropMinX
    required property real cropMaxX
    required property real cropMinY
    required property real cropMaxY

    // OUT
    readonly property rect cropRect: _private.getRoi(cropSelector.x, cropSelector.y, cropSelector.width, cropSelector.height)
    readonly property rect cropHandleRect: Qt.rect(cropSelector.x, cropSelector.y, cropSelector.width, cropSelector.height)
    readonly property rect cropBoundary: Qt.rect(cropSelector.x, cropSelector.y,
                                                 2 * width - cropSelector.width, 2 * height - cropSelector.height)

    // OUT: whether a handle is held
    readonly property bool resizing: cropHandles.lockedSides !== CropMath.Handle.None

    // OUT: where the image layer belongs, relative to the overlay where it is now, so that the
    // sides not dragged stay on the image
    signal setCropXY(point pos)

    function resetCrop() {
        setRoi(Qt.rect(0, 0, 1, 1))
    }

    function setRoi(roi) {
        if (width <= 0 || height <= 0 || !visible)
            return
        const whole = roi.width === 0 || roi.height === 0
        cropSelector.width = (whole ? 1 : roi.width) * width
        cropSelector.height = (whole ? 1 : roi.height) * height
    }

    function resetRoi() {
        cropSelector.width = width
        cropSelector.height = height
    }

    QtObject {
        id: _state

        readonly property size aspectRatio: _top.cropAspect === "Original" ? _top.fullImageSize
                                            : _top.cropAspect === "Custom" || _top.cropAspect === undefined
                                              ? Qt.size(0, 0) : _top.cropAspect

        function handleResize() {
            cropSelector.width = _top.width * _top.currentCropRect.width
            cropSelector.height = _top.height * _top.currentCropRect.height
        }
    }

    QtObject {
        id: _private

        // The image layer's range for a selection size; the range moves with the selection about
        // the layer's current range.
        function rangeFor(size) {
            const dx = (size.width - cropSelector.width) / 2
            const dy = (size.height - cropSelector.height) / 2
            return { minX: _top.cropMinX + dx, maxX: _top.cropMaxX - dx, minY: _top.cropMinY + dy, maxY: _top.cropMaxY - dy }
        }

        function getUnitRect(rect, size) {
            return CropMath.unitRect(rect, size)
        }

        function getRoi(x, y, width, height) {
            return getUnitRect(Qt.rect(x, y, width, height), Qt.size(_top.width, _top.height))
        }

        function applySize(width, height) {
            const result = CropMath.applyRequest(width, height, Qt.size(cropSelector.width, cropSelector.height),
                                                 Qt.point(_top.cropX, _top.cropY), cropHandles.lockedSides,
                                                 rangeFor, (w, h) => cropHandles.fixAspectRatio(w, h),
                                                 CropMath.minimumSelection(Qt.size(_top.width, _top.height),
                                                                           _top.fullImageSize))
            if (result.size === undefined)
                return
            const range = rangeFor(result.size)
            cropSelector.width = result.size.width
            cropSelector.height = result.size.height
            if (result.pos !== undefined)
                _top.setCropXY(CropMath.clampPosition(result.pos, range))
        }

        function debugText() {
            const r = _top.cropRect
            const p = _top.cropPoint
            const full = _top.fullImageSize
            const unit = Qt.rect(p.x.toFixed(2), p.y.toFixed(2), r.width.toFixed(2), r.height.toFixed(2))
            const real = Qt.rect(Math.round(p.x * full.width), Math.round(p.y * full.height),
                                 Math.round(r.width * full.width), Math.round(r.height * full.height))
            const inside = real.x + real.width <= full.width && real.y + real.height <= full.height
            return (inside ? "" : baseTheme.richTextColor("Out of bounds", baseTheme.color.alert50) + "<br>")
                   + "Pos: " + unit + "<br>Real: " + real
        }
    }

    onVisibleChanged: Qt.callLater(setRoi, currentCropRect)
    onCurrentCropRectChanged: Qt.callLater(setRoi, currentCropRect)
    onWidthChanged: Qt.callLater(_state.handleResize)
    onHeightChanged: Qt.callLater(_state.handleResize)
    onCropAspectChanged: console.log("Crop aspect changed in overlay:", cropAspect)

    Rectangle {
        id: debugInfo

        objectName: "cropDebugInfo"
        visible: appContext.isDev
        color: "#80000000"
        width: debugLabel.implicitWidth
        height: debugLabel.implicitHeight
        anchors { top: cropSelector.top; left: cropSelector.left; topMargin: 20; leftMargin: 20 }

        VLabel {
            id: debugLabel

            objectName: "cropDebugLabel"
            text: debugInfo.visible ? _private.debugText() : ""
        }
    }

    Item {
        id: cropSelector

        objectName: "cropSelector"
        anchors.centerIn: parent
        anchors.alignWhenCentered: false

        CropHandles {
            id: cropHandles

            objectName: "cropHandles"
            anchors.fill: parent
            controlState: _top.controlState
            target: cropSelector
            cropAspectRatio: _state.aspectRatio
            onCropAspectRatioChanged: console.log("CropAspect ratio changed:", _state.aspectRatio, cropAspectRatio)
            onSetSize: (width, height) => _private.applySize(width, height)
        }
    }
}
