import QtQuick
import CropGrid
import VImageDisplay

import pixelorn

import "crop/CropMath.js" as CropMath

// View mode 0: the result laid over the original in the same place, once it matches the visible region.
// It carries the crop tool: the image is dragged under a centred selection, the outside darkened;
// a handle resizes the selection over a still image.
Item {
    id: _top

    // IN
    required property var controlState
    required property var procResult
    required property real currentScale
    required property real currentZoom
    required property bool showOriginal
    required property rect roi
    required property var mask
    required property var processedMask
    required property var superpixels
    required property var superpixelsBounds
    required property var maskController
    required property bool previewBrushSize
    required property var faceLandmarks
    required property var selectedFaces
    required property bool showMask
    required property bool showFaces
    required property bool cropping
    required property var cropAspect
    required property rect currentCropRect
    required property bool spaceKeyHeld
    required property bool busyGenerating
    required property var imageData

    // OUT
    readonly property alias imageSize: flickArea.imageSize
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.showOriginal || flickArea.animating
    readonly property alias cropRect: _state.cropRect

    signal imageLoaded()
    signal toggleFace(int index)
    signal zoomIn()
    signal zoomOut()

    function resetCrop() {
        cropOverlay.resetCrop()
        cropImage.x = cropDragHandler.minX
        cropImage.y = cropDragHandler.minY
    }

    scale: cropping ? 0.9 : 1.0

    QtObject {
        id: _state
        readonly property real scale: _top.currentScale
        readonly property real zoom: _top.currentZoom
        readonly property point cropPoint: Qt.point((cropDragHandler.maxX - cropImage.x) / flickArea.contentWidth,
                                                    (cropDragHandler.maxY - cropImage.y) / flickArea.contentHeight)
        readonly property rect cropRect: Qt.rect(cropPoint.x, cropPoint.y, cropOverlay.cropRect.width, cropOverlay.cropRect.height)

        // How far the crop overlay stands from the view's centre while a handle is held: the
        // overlay moves instead of the image, so the image stays and the held side follows the
        // pointer. Once the handle is let go, both move back by it.
        property point handleShift: Qt.point(0, 0)

        function shiftOverlay(imagePos) {
            handleShift = Qt.point(handleShift.x + cropImage.x - imagePos.x, handleShift.y + cropImage.y - imagePos.y)
            clampCropImage()
        }

        function recentre() {
            cropImage.x -= handleShift.x
            cropImage.y -= handleShift.y
            handleShift = Qt.point(0, 0)
            clampCropImage()
        }

        function clampCropImage() {
            const p = CropMath.clampPosition(Qt.point(cropImage.x, cropImage.y), cropDragHandler)
            cropImage.x = p.x
            cropImage.y = p.y
        }
    }

    QtObject {
        id: _private
        function requestClamp() { Qt.callLater(_state.clampCropImage) }
    }

    onCroppingChanged: _private.requestClamp()
    onWidthChanged: _private.requestClamp()
    onHeightChanged: _private.requestClamp()

    Item {
        id: cropWrapper
        anchors.fill: parent
        layer.enabled: _top.cropping
        layer.effect: VDarkenShader {
            amount: 0.5
            source: darkenShaderSource
            visible: _top.cropping
            exclude: Qt.rect(cropOverlay.shadowRect.x / _top.width, cropOverlay.shadowRect.y / _top.height,
                             cropOverlay.shadowRect.width / _top.width, cropOverlay.shadowRect.height / _top.height)
        }

        // The crop items are placed to fractions of a pixel, so that a held side stays exactly
        // under the pointer and the image exactly still.
        Item {
            id: cropBoundary
            anchors.centerIn: cropOverlay
            anchors.alignWhenCentered: false
            width: cropOverlay.cropBoundary.width
            height: cropOverlay.cropBoundary.height
        }

        FlickableImage {
            id: flickArea
            anchors.centerIn: parent
            width: Math.min(contentWidth, _top.width)
            height: Math.min(contentHeight, _top.height)
            name: "Single View"
            imageData: _top.imageData
            zoom: _top.currentZoom * _top.currentScale
            showImage: !previewImage.visible
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds
            maskController: _top.maskController
            previewBrushSize: _top.previewBrushSize
            showMask: _top.showMask
            spaceKeyHeld: _top.spaceKeyHeld
            busyGenerating: _top.busyGenerating
            showFaces: _top.showFaces
            faceLandmarks: _top.faceLandmarks
            selectedFaces: _top.selectedFaces
            onImageLoaded: _top.imageLoaded()
            onToggleFace: index => _top.toggleFace(index)
            onZoomIn: _top.zoomIn()
            onZoomOut: _top.zoomOut()
        }

        // The result lies over the very pixels of the original it was made from.
        Item {
            readonly property rect resultRect: flickArea.regionRect(_top.roi)

            anchors.fill: flickArea
            clip: true

            QImageView {
                id: previewImage
                objectName: "previewImage"
                x: parent.resultRect.x
                y: parent.resultRect.y
                width: parent.resultRect.width
                height: parent.resultRect.height
                visible: resultState.isUpdated && !_top.showOriginal && !flickArea.moving && !_top.showFaces && !_top.showMask
                name: "Single View Preview"
                preview: true
                zoom: _top.currentZoom
                metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
                qimage: resultState.picture
            }
        }

        Item {
            id: cropImage
            objectName: "cropImage"
            width: flickArea.contentWidth
            height: flickArea.contentHeight

            VCloneShader {
                anchors.fill: parent
                visible: _top.cropping
                source: originalShaderSource
            }
        }

        MouseArea {
            id: cropDragHandler

            readonly property real minX: cropBoundary.x
            readonly property real minY: cropBoundary.y
            readonly property real maxX: cropBoundary.x + cropBoundary.width - cropImage.width
            readonly property real maxY: cropBoundary.y + cropBoundary.height - cropImage.height

            objectName: "cropDragHandler"
            anchors.fill: cropBoundary
            visible: _top.cropping
            enabled: _top.cropping
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            drag.target: cropImage
            drag.axis: Drag.XAndYAxis
            drag.minimumX: minX
            drag.maximumX: maxX
            drag.minimumY: minY
            drag.maximumY: maxY
            drag.threshold: 0
            onMinXChanged: _private.requestClamp()
            onMaxXChanged: _private.requestClamp()
            onMinYChanged: _private.requestClamp()
            onMaxYChanged: _private.requestClamp()
        }

        CropOverlay {
            id: cropOverlay

            readonly property real z0: flickArea.zoom
            // The selection in the view's coordinates (the overlay is a direct child of cropWrapper).
            readonly property rect shadowRect: Qt.rect(x + cropHandleRect.x, y + cropHandleRect.y,
                                                       cropHandleRect.width, cropHandleRect.height)

            objectName: "cropOverlay"
            anchors.centerIn: parent
            anchors.alignWhenCentered: false
            anchors.horizontalCenterOffset: _state.handleShift.x
            anchors.verticalCenterOffset: _state.handleShift.y
            width: Math.min(z0 * fullImageSize.width / osUtils.devicePixelRatio, _top.width)
            height: Math.min(z0 * fullImageSize.height / osUtils.devicePixelRatio, _top.height)
            visible: _top.cropping
            controlState: _top.controlState
            fullImageSize: _top.imageData && _top.imageData.fullSize ? _top.imageData.fullSize : Qt.size(0, 0)
            cropAspect: _top.cropAspect
            cropPoint: _state.cropPoint
            cropX: cropImage.x
            cropY: cropImage.y
            cropMinX: cropDragHandler.minX
            cropMinY: cropDragHandler.minY
            cropMaxX: cropDragHandler.maxX
            cropMaxY: cropDragHandler.maxY
            onVisibleChanged: currentCropRect = _top.currentCropRect
            onXChanged: _private.requestClamp()
            onYChanged: _private.requestClamp()
            onWidthChanged: _private.requestClamp()
            onHeightChanged: _private.requestClamp()
            onSetCropXY: pos => _state.shiftOverlay(pos)
            onResizingChanged: if (!resizing) _state.recentre()
        }
    }

    ResultState {
        id: resultState
        procResult: _top.procResult
        roi: _top.roi
        resultItem: previewImage
        imageData: flickArea.imageData
    }

    CropGrid {
        objectName: "cropGrid"
        visible: _top.cropping
        rows: 3
        cols: 3
        x: cropOverlay.shadowRect.x - 5
        y: cropOverlay.shadowRect.y - 5
        width: cropOverlay.shadowRect.width + 10
        height: cropOverlay.shadowRect.height + 10
    }

    ShaderEffectSource {
        id: originalShaderSource
        sourceItem: flickArea
        enabled: _top.cropping
        hideSource: _top.cropping
        live: _top.cropping
        mipmap: false
        recursive: false
    }

    ShaderEffectSource {
        id: darkenShaderSource
        sourceItem: cropWrapper
        hideSource: false
        live: true
        mipmap: false
        recursive: false
    }
}
