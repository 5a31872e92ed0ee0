import QtQuick
import VImageDisplay

import pixelorn

// View mode 1: the original left of a draggable divider, the result right of it.
Item {
    id: _top

    // IN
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
    required property bool spaceKeyHeld
    required property bool busyGenerating
    required property var imageData

    // OUT
    readonly property alias imageSize: flickArea.imageSize
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.showOriginal || flickArea.animating

    signal imageLoaded()
    signal toggleFace(int index)
    signal zoomIn()
    signal zoomOut()

    Item {
        id: flickContainer
        anchors.fill: parent

        FlickableImage {
            id: flickArea
            anchors.centerIn: parent
            width: Math.min(contentWidth, _top.width)
            height: Math.min(contentHeight, _top.height)
            name: "Split View"
            imageData: _top.imageData
            zoom: _top.currentZoom * _top.currentScale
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
    }

    ResultState {
        id: resultState
        procResult: _top.procResult
        roi: _top.roi
        resultItem: previewImage
        imageData: flickArea.imageData
    }

    QtObject {
        id: _private
        // From 0 (left edge) to 1 (right edge).
        property real dividerValueX: 0.5
    }

    // The result lies over the very pixels of the original it was made from, right of the divider.
    Item {
        readonly property rect resultRect: flickArea.regionRect(_top.roi)
        readonly property real dividerX: _private.dividerValueX * _top.width

        x: Math.max(flickArea.x, dividerX)
        y: flickArea.y
        width: Math.max(0, flickArea.x + flickArea.width - x)
        height: flickArea.height
        clip: true

        QImageView {
            id: previewImage
            objectName: "previewImage"
            x: flickArea.x + parent.resultRect.x - parent.x
            y: parent.resultRect.y
            width: parent.resultRect.width
            height: parent.resultRect.height
            visible: resultState.isUpdated && !_top.showOriginal && !flickArea.moving && !_top.showFaces && !_top.showMask
            name: "Split View Preview"
            preview: true
            zoom: _top.currentZoom
            metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
            qimage: resultState.picture
        }
    }

    // The original is drawn only through this copy, whole while no result shows.
    VSplitViewShader {
        source: originalShaderSource
        dividerValueX: previewImage.visible ? _private.dividerValueX : 1
    }

    ShaderEffectSource {
        id: originalShaderSource
        sourceItem: flickContainer
        live: true
        mipmap: false
        recursive: false
        hideSource: true
    }

    SplitViewSeparator {
        id: splitViewSeparator
        objectName: "splitViewSeparator"
        anchors.horizontalCenter: flickContainer.horizontalCenter
        previewWidth: flickContainer.width
        onUpdatePosition: xPos => _private.dividerValueX = xPos
    }
}
