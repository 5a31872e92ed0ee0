import QtQuick
import VImageDisplay

import pixelorn
import "PreviewMath.js" as PreviewMath
import "faces"

// The zoomable, pannable input image every view is built on. Reports the visible region in
// input-image pixels, carries the subject-mask overlay with the brush and the face boxes, and turns
// wheel steps into zoom requests.
Flickable {
    id: _top

    // IN
    required property var name
    required property var imageData
    required property var mask
    required property var processedMask
    required property var superpixels
    required property var superpixelsBounds
    required property var maskController
    required property bool previewBrushSize
    required property var faceLandmarks
    required property var selectedFaces
    required property bool spaceKeyHeld
    required property bool busyGenerating
    property real zoom: 1.0
    property bool animateMovement: true
    property bool showImage: true
    property bool showMask: true
    property bool showFaces: true

    // OUT
    readonly property alias imageSize: originalImage.imageSize
    readonly property bool originalDrawn: originalImage.updated && originalImage.imageSize.width > 0
    readonly property alias roi: _private.roi
    readonly property bool animating: xAnimation.running || yAnimation.running
    readonly property bool showOriginal: moving || mouseArea.containsLeftPress
    readonly property alias maskPreviewRef: maskPreview

    signal toggleFace(int index)
    signal imageLoaded()
    signal mouseDown()
    signal mouseRightClick(point location)
    signal zoomIn()
    signal zoomOut()

    // Places the top-left corner of the view: image pixels, or content coordinates when `scaled`.
    function moveTo(x, y, animate = true, scaled = false) {
        const s = scaled || imageSize.width <= 0 ? 1 : contentWidth / imageSize.width
        const wasAnimated = animateMovement
        if (!animate)
            animateMovement = false
        contentX = x * s
        contentY = y * s
        returnToBounds()
        animateMovement = wasAnimated
    }

    function moveToCenter() {
        centreOn(imageSize.width / 2, imageSize.height / 2)
    }

    // Centres the view on a point of the input image (image pixels), as far as the image allows.
    function centreOn(x, y) {
        const region = _private.updateRoi(true)
        if (!region)
            return
        const corner = PreviewMath.recentredCorner(Qt.point(x, y), region.width, region.height,
                                                   imageSize.width, imageSize.height)
        _private.recenter = false
        moveTo(Math.max(0, corner.x), Math.max(0, corner.y), false)
    }

    // Where a region of the image (image pixels) lies in this item, so that a picture of it placed
    // there covers the same pixels of the original.
    function regionRect(region) {
        const s = zoom / _dpr
        return Qt.rect(region.x * s - contentX, region.y * s - contentY, region.width * s, region.height * s)
    }

    readonly property real _dpr: osUtils.devicePixelRatio

    contentWidth: zoom * (imageSize.width / _dpr)
    contentHeight: zoom * (imageSize.height / _dpr)
    interactive: !showMask || spaceKeyHeld
    pixelAligned: true
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Behavior on contentX {
        enabled: _top.animateMovement
        NumberAnimation { id: xAnimation; duration: 250; easing.type: Easing.InOutQuad }
    }
    Behavior on contentY {
        enabled: _top.animateMovement
        NumberAnimation { id: yAnimation; duration: 250; easing.type: Easing.InOutQuad }
    }

    QtObject {
        id: _private

        property rect roi: Qt.rect(0, 0, 0, 0)
        property rect prevRoi: Qt.rect(0, 0, 0, 0)
        property real wheelValue: 0
        property bool recenter: false
        property size imageSize: Qt.size(0, 0)
        property point lastHovered: Qt.point(-1, -1)

        function updateRoi(silent = false) {
            const w = _top.imageSize.width, h = _top.imageSize.height
            if (w <= 0 || h <= 0)
                return undefined
            const x = _top.visibleArea.xPosition * w
            const y = _top.visibleArea.yPosition * h
            if (!_top.moving && !_top.animating && !_top.showImage && !silent && PreviewMath.isWhole(_top.zoom)
                    && (!PreviewMath.isWhole(x) || !PreviewMath.isWhole(y))) {
                // Whole zooms show whole image pixels: snap the view to them.
                const s = _top.contentWidth / w
                _top.moveTo(Math.max(0, Math.floor(Math.floor(x) * s)), Math.max(0, Math.floor(Math.floor(y) * s)),
                            false, true)
                return undefined
            }
            const region = PreviewMath.visibleRegion(_top.visibleArea, w, h)
            // Right after a switch to a smaller image the visible area may still reach where the
            // larger one did; the region is kept on this image, so the overflow is no fault.
            const rect = Qt.rect(region.x, region.y, region.width, region.height)
            if (!silent)
                roi = rect
            return rect
        }

        function scheduleRoi() { Qt.callLater(updateRoi) }

        onRoiChanged: {
            if (recenter) {
                recenter = false
                let centre
                if (_top.imageSize === imageSize || (_top.imageSize.width === imageSize.width
                                                     && _top.imageSize.height === imageSize.height)) {
                    centre = Qt.point(prevRoi.x + prevRoi.width / 2, prevRoi.y + prevRoi.height / 2)
                } else {
                    centre = Qt.point(roi.x + roi.width / 2, roi.y + roi.height / 2)
                    imageSize = _top.imageSize
                }
                const corner = PreviewMath.recentredCorner(centre, roi.width, roi.height,
                                                           _top.imageSize.width, _top.imageSize.height)
                _top.moveTo(corner.x, corner.y, false)
            }
            prevRoi = roi
        }

        function mapToImage(x, y) {
            const px = x / mouseArea.width * _top.imageSize.width
            const py = y / mouseArea.height * _top.imageSize.height
            return Qt.point(px, py)
        }

        function insideImage(p) {
            return p.x >= 0 && p.x < _top.imageSize.width && p.y >= 0 && p.y < _top.imageSize.height
        }

        function clearHover() {
            _top.maskController.mouseMoved(Qt.point(-1, -1))
            maskPreview.hoveredPosition = Qt.point(-1, -1)
            lastHovered = Qt.point(-1, -1)
        }

        function hover(x, y) {
            const p = mapToImage(x, y)
            if (insideImage(p)) {
                maskPreview.hoveredPosition = p
                lastHovered = p
                _top.maskController.mouseMoved(p)
                return
            }
            if (lastHovered.x < 0 && lastHovered.y < 0) {
                maskPreview.hoveredPosition = Qt.point(-1, -1)
                return
            }
            const edge = PreviewMath.borderPoint(lastHovered, p, _top.imageSize.width, _top.imageSize.height)
            if (!edge) {
                clearHover()
                return
            }
            _top.maskController.mouseMoved(Qt.point(edge.x, edge.y))
            maskPreview.hoveredPosition = Qt.point(-1, -1)
            lastHovered = Qt.point(-1, -1)
            Qt.callLater(clearHover)
        }
    }

    onZoomChanged: _private.recenter = true
    onImageSizeChanged: {
        _private.recenter = true
        _private.scheduleRoi()
    }
    onMovingChanged: _private.scheduleRoi()
    onDraggingChanged: if (dragging) _top.mouseDown()
    Connections {
        target: _top.visibleArea
        function onXPositionChanged() { _private.scheduleRoi() }
        function onYPositionChanged() { _private.scheduleRoi() }
        function onWidthRatioChanged() { _private.scheduleRoi() }
        function onHeightRatioChanged() { _private.scheduleRoi() }
    }

    Item {
        id: imageContainer
        anchors.centerIn: parent
        width: Math.max(_top.width / _top.zoom, _top.imageSize.width / _top._dpr)
        height: Math.max(_top.height / _top.zoom, _top.imageSize.height / _top._dpr)
        scale: _top.zoom
        onScaleChanged: _private.recenter = true

        QImageView {
            id: originalImage
            anchors.fill: parent
            visible: _top.showImage
            name: _top.name + " Original"
            metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
            qimage: _top.imageData && imageUtils.isValidVariant(_top.imageData.image) ? _top.imageData.image
                                                                                         : imageUtils.blankImage()
            onQimageChanged: _top.imageLoaded()
        }

        MaskPreview {
            id: maskPreview
            anchors.fill: parent
            visible: _top.showMask
            opacity: mainSettings.maskOverlayOpacity
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds || []
            previewBrushSize: _top.previewBrushSize
            mode: _top.maskController ? _top.maskController.mode : "add"
            currentStroke: _top.maskController ? _top.maskController.currentStroke : ({})
            currentBasicStroke: _top.maskController ? _top.maskController.currentBasicStroke : ({})
            hoveredIndex: _top.maskController ? _top.maskController.hoveredIndex : -1
            brushSize: _top.maskController ? _top.maskController.brushSize : 0.25
            basicBrushSize: _top.maskController ? _top.maskController.basicBrushSize : 10
            overlayColor: mainSettings.maskOverlayColor
            previewCenter: Qt.point(_private.roi.x + _private.roi.width / 2, _private.roi.y + _private.roi.height / 2)
            onVisibleChanged: {
                if (_top.maskController) {
                    // A hidden mask takes no release: the open stroke would go on with mere hovering.
                    if (!visible)
                        _top.maskController.cancelStroke()
                    _top.maskController.mouseMoved(Qt.point(-1, -1))
                }
                hoveredPosition = Qt.point(-1, -1)
            }
        }
    }

    MouseArea {
        id: mouseArea

        property bool containsLeftPress: pressed && (pressedButtons & Qt.LeftButton)

        width: _top.contentWidth
        height: _top.contentHeight
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        scrollGestureEnabled: false
        preventStealing: !_top.interactive
        cursorShape: !_top.interactive && !_top.spaceKeyHeld ? (_top.busyGenerating ? Qt.BusyCursor : Qt.CrossCursor)
                                                             : (_top.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor)

        onPressed: mouse => {
            if (typeof globalFocus !== "undefined")
                globalFocus.forceActiveFocus()
            if (_top.showMask && !_top.spaceKeyHeld && _top.maskController)
                _top.maskController.startStroke(_private.mapToImage(mouse.x, mouse.y), mouse.button === Qt.RightButton)
        }
        onReleased: {
            if (_top.showMask && _top.maskController)
                _top.maskController.endStroke()
        }
        onCanceled: if (_top.maskController) _top.maskController.cancelStroke()
        onClicked: mouse => {
            if (mouse.button !== Qt.RightButton)
                return
            const target = typeof appWindow !== "undefined" ? appWindow.contentItem : null
            const point = mouseArea.mapToItem(target, mouse.x, mouse.y)
            _top.mouseRightClick(Qt.point(point.x, point.y - 20))
        }
        onPositionChanged: mouse => {
            if (maskPreview.visible && _top.maskController)
                _private.hover(mouse.x, mouse.y)
        }
        onExited: {
            if (maskPreview.visible && _top.maskController && !_top.maskController.isBrushing)
                _private.clearHover()
        }
        onWheel: wheel => {
            const result = PreviewMath.accumulateWheel(_private.wheelValue, wheel.angleDelta.y)
            _private.wheelValue = result.value
            if (result.step > 0)
                _top.zoomIn()
            else if (result.step < 0)
                _top.zoomOut()
            if (maskPreview.visible && _top.maskController) {
                const x = wheel.x, y = wheel.y
                Qt.callLater(() => _private.hover(x, y))
            }
            wheel.accepted = true
        }
    }

    Connections {
        target: _top.maskController
        ignoreUnknownSignals: true
        function onSuperpixelsChanged() {
            Qt.callLater(() => {
                if (mouseArea.containsMouse && maskPreview.visible)
                    _private.hover(mouseArea.mouseX, mouseArea.mouseY)
            })
        }
    }

    FacesPreview {
        id: facesPreview
        width: _top.contentWidth
        height: _top.contentHeight
        visible: _top.showFaces
        currentZoom: imageContainer.scale
        roi: _private.roi
        faceLandmarks: _top.faceLandmarks
        selectedFaces: _top.selectedFaces
        onToggleFace: index => _top.toggleFace(index)
    }
}
