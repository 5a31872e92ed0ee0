import QtQuick

import "PreviewMath.js" as PreviewMath

// Derived state of the preview: the visible region, the output scale of the result on display and
// the zoom at which the whole output fits the view.
Item {
    id: _top

    // IN
    required property var procResult
    required property var currentControls
    required property string currentImage
    required property size imageSize
    required property size realSize
    required property var flickArea
    required property real zoom
    required property real centerOffsetX
    required property real centerOffsetY

    // OUT
    readonly property rect roi: flickArea ? flickArea.roi : Qt.rect(0, 0, 0, 0)
    readonly property alias scale: _private.currentScale
    readonly property alias fitZoom: _private.fitZoom

    signal setPreviewCenter(int x, int y)
    signal mouseRightClick(point location)

    QtObject {
        id: _private

        property real currentScale: _private.resultScale(_top.procResult)
        property real fitZoom: 0

        function resultScale(result) {
            const scale = result ? result.scale : undefined
            return scale > 0 ? scale : 1
        }

        function requestedScale(controls) {
            const enhance = controls ? controls["Enhance"] : undefined
            const scale = enhance && enhance.params ? enhance.params.scale : undefined
            return scale > 0 ? scale : 1
        }

        // A view or image without a size (an image loading) keeps the fit zoom it had.
        function updateFitZoom() {
            const zoom = PreviewMath.fitZoom(_top.realSize, _top.imageSize, currentScale, osUtils.devicePixelRatio)
            if (zoom !== undefined)
                fitZoom = zoom
        }
    }

    onCurrentImageChanged: _private.currentScale = 1
    onProcResultChanged: _private.currentScale = _private.resultScale(procResult)
    onCurrentControlsChanged: {
        const requested = _private.requestedScale(currentControls)
        if (requested === _private.currentScale)
            return
        const x = flickArea ? flickArea.contentX + centerOffsetX : centerOffsetX
        const y = flickArea ? flickArea.contentY + centerOffsetY : centerOffsetY
        _private.currentScale = requested
        _top.setPreviewCenter(x, y)
    }

    onRealSizeChanged: _private.updateFitZoom()
    onImageSizeChanged: _private.updateFitZoom()
    Connections {
        target: _private
        function onCurrentScaleChanged() { _private.updateFitZoom() }
    }
    Connections {
        target: osUtils
        function onDevicePixelRatioChanged() { _private.updateFitZoom() }
    }
    Component.onCompleted: _private.updateFitZoom()

    Connections {
        target: _top.flickArea
        ignoreUnknownSignals: true
        function onMouseRightClick(location) { _top.mouseRightClick(location) }
    }
}
