import QtQuick
import VImageDisplay

import pixelorn
import "PreviewMath.js" as PreviewMath
import "faces"

// View mode 2: the original on the left, the result of the same region on the right, panned together.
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
    readonly property size realSize: Qt.size(originalImageFrame.width, originalImageFrame.height)
    readonly property alias flickArea: flickArea
    readonly property bool moving: flickArea.moving || flickArea.animating || mouseArea.containsLeftPress

    signal imageLoaded()
    signal toggleFace(int index)
    signal zoomIn()
    signal zoomOut()

    function resetLastTouched() {
        _private.lastTouchedFlickableImage = true
        previewFlickArea.contentX = flickArea.contentX
        previewFlickArea.contentY = flickArea.contentY
    }

    QtObject {
        id: _private

        property bool lastTouchedFlickableImage: true
        property real wheelValue: 0

        function mapToImage(x, y) {
            const p = Qt.point(x / mouseArea.width * _top.imageSize.width, y / mouseArea.height * _top.imageSize.height)
            const inside = p.x >= 0 && p.x < _top.imageSize.width && p.y >= 0 && p.y < _top.imageSize.height
            return inside ? p : Qt.point(-1, -1)
        }

        function hover(x, y) {
            const p = mapToImage(x, y)
            _top.maskController.mouseMoved(p)
            flickArea.maskPreviewRef.hoveredPosition = p
        }
    }

    Grid {
        anchors.fill: parent
        columns: 2
        spacing: 2

        Item {
            id: originalImageFrame
            clip: true
            width: 2 * Math.round(Math.floor(_top.width / 2) / 2)
            height: _top.height

            FlickableImage {
                id: flickArea
                anchors.centerIn: parent
                width: Math.min(contentWidth, originalImageFrame.width)
                height: Math.min(contentHeight, originalImageFrame.height)
                name: "Side By Side View Left"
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
                onMouseDown: _private.lastTouchedFlickableImage = true
                onContentXChanged: if (_private.lastTouchedFlickableImage) previewFlickArea.contentX = contentX
                onContentYChanged: if (_private.lastTouchedFlickableImage) previewFlickArea.contentY = contentY
            }
        }

        Item {
            id: previewImageFrame
            clip: true
            width: originalImageFrame.width
            height: _top.height

            VCloneShader {
                source: originalShaderSource
                visible: !previewImage.visible
            }

            // The result lies where the original's region lies on the left.
            Item {
                readonly property rect resultRect: flickArea.regionRect(_top.roi)

                anchors.fill: previewFlickArea
                clip: true

                QImageView {
                    id: previewImage
                    objectName: "previewImage"
                    x: parent.resultRect.x
                    y: parent.resultRect.y
                    width: parent.resultRect.width
                    height: parent.resultRect.height
                    visible: resultState.isUpdated && !_top.showOriginal && !_top.showFaces && !_top.showMask
                    name: "Side by Side Preview"
                    preview: true
                    zoom: _top.currentZoom
                    metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
                    qimage: resultState.picture
                }
            }

            Flickable {
                id: previewFlickArea
                anchors.centerIn: parent
                width: flickArea.width
                height: flickArea.height
                contentWidth: flickArea.contentWidth
                contentHeight: flickArea.contentHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: !_top.showMask || _top.spaceKeyHeld
                onDraggingChanged: _private.lastTouchedFlickableImage = false
                onContentXChanged: if (!_private.lastTouchedFlickableImage) flickArea.moveTo(contentX, contentY, false, true)
                onContentYChanged: if (!_private.lastTouchedFlickableImage) flickArea.moveTo(contentX, contentY, false, true)

                MouseArea {
                    id: mouseArea

                    property bool containsLeftPress: pressed && (pressedButtons & Qt.LeftButton)

                    width: previewFlickArea.contentWidth
                    height: previewFlickArea.contentHeight
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    hoverEnabled: _top.showMask
                    scrollGestureEnabled: false
                    preventStealing: !previewFlickArea.interactive
                    cursorShape: !previewFlickArea.interactive && !_top.spaceKeyHeld
                                 ? (_top.busyGenerating ? Qt.BusyCursor : Qt.CrossCursor)
                                 : (previewFlickArea.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor)

                    onPressed: mouse => {
                        if (typeof globalFocus !== "undefined")
                            globalFocus.forceActiveFocus()
                        if (_top.showMask && !_top.spaceKeyHeld)
                            _top.maskController.startStroke(_private.mapToImage(mouse.x, mouse.y),
                                                            mouse.button === Qt.RightButton)
                    }
                    onReleased: if (_top.showMask) _top.maskController.endStroke()
                    onCanceled: if (_top.maskController) _top.maskController.cancelStroke()
                    onPositionChanged: mouse => {
                        if (flickArea.maskPreviewRef.visible)
                            _private.hover(mouse.x, mouse.y)
                    }
                    onExited: {
                        if (flickArea.maskPreviewRef.visible) {
                            _top.maskController.mouseMoved(Qt.point(-1, -1))
                            flickArea.maskPreviewRef.hoveredPosition = Qt.point(-1, -1)
                        }
                    }
                    onClicked: mouse => {
                        if (mouse.button !== Qt.RightButton)
                            return
                        const target = typeof appWindow !== "undefined" ? appWindow.contentItem : null
                        const point = mouseArea.mapToItem(target, mouse.x, mouse.y)
                        flickArea.mouseRightClick(Qt.point(point.x, point.y - 20))
                    }
                    onWheel: wheel => {
                        const result = PreviewMath.accumulateWheel(_private.wheelValue, wheel.angleDelta.y)
                        _private.wheelValue = result.value
                        if (result.step > 0)
                            _top.zoomIn()
                        else if (result.step < 0)
                            _top.zoomOut()
                        if (flickArea.maskPreviewRef.visible) {
                            const x = wheel.x, y = wheel.y
                            Qt.callLater(() => _private.hover(x, y))
                        }
                    }

                    FacesPreview {
                        anchors.fill: parent
                        visible: _top.showFaces
                        opacity: 0
                        currentZoom: _top.currentZoom * _top.currentScale
                        roi: _top.roi
                        faceLandmarks: _top.faceLandmarks
                        selectedFaces: _top.selectedFaces
                        onToggleFace: index => _top.toggleFace(index)
                    }
                }
            }
        }
    }

    ResultState {
        id: resultState
        procResult: _top.procResult
        roi: _top.roi
        resultItem: previewImage
        imageData: flickArea.imageData
    }

    Connections {
        target: _top.maskController
        ignoreUnknownSignals: true
        function onSuperpixelsChanged() {
            Qt.callLater(() => {
                if (mouseArea.containsMouse && flickArea.maskPreviewRef.visible)
                    _private.hover(mouseArea.mouseX, mouseArea.mouseY)
            })
        }
    }

    ShaderEffectSource {
        id: originalShaderSource
        sourceItem: originalImageFrame
        hideSource: false
        live: true
        mipmap: false
        recursive: false
    }
}
