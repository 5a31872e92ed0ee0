import QtQuick
import QtQuick.Layouts
import VImageDisplay
import VImageProcessor

import pixelorn
import "PreviewMath.js" as PreviewMath

// The preview area: the active view (single, split or side by side), the controls bar and the
// navigator. Turns panning and zooming into processing requests for the visible region and decides
// when the original is shown.
Rectangle {
    id: _top

    enum ProgressState {
        ViewOriginal = 0,
        NoFiltersEnabled = 1,
        Unknown = 2,
        Processing = 3,
        Completed = 4,
        LoadingImage = 5,
        Idle = 6,
        ModelError = 7,
        Cropping = 8,
        Masking = 9
    }

    // IN
    required property var beforeImageData
    // A reduced copy of the photo being read (an image handle), shown until the view draws the photo.
    property var loadingPreview
    property var beforeImage: beforeImageData ? beforeImageData.image : undefined
    property alias procProgress: previewControls.progress
    required property var procResult
    required property var controlState
    required property var currentControls
    required property var featheringAmount
    required property var mask
    required property var processedMask
    required property var superpixels
    required property var superpixelsBounds
    required property var faceLandmarks
    required property string currentImage
    required property bool noFiltersAreEnabled
    required property bool spaceKeyHeld
    required property bool isLoadingImage
    required property string errorStatus
    property alias procStatus: previewControls.status
    property bool showMask: false
    property bool showFaces: false
    property bool cropping: false
    property var cropAspect
    property bool controlsAreLocked: false
    required property rect currentCropRect
    property bool busyGenerating: false
    property bool previewBrushSize: false
    required property bool isFileViewExpanded
    property alias contextMenu: previewControls.contextMenu
    required property bool viewOriginal

    // OUT
    readonly property alias procRoi: previewState.roi
    readonly property alias navigator: imageNavigator
    readonly property alias maskController: maskController
    // The photo is drawn in full, not only its reduced copy.
    readonly property bool pictureDrawn: !!(_private.flickArea && _private.flickArea.originalDrawn)

    signal requestProc(rect roi)
    signal toggleFace(int index)
    signal addStroke(var stroke)
    signal setFileViewExpanded(bool expanded)
    signal showRightClickMenuAtPoint(point point)
    signal cropRectUpdated(rect cropRect)
    signal resetView()
    signal closeCurrentImage()
    signal openImages()

    // The crop tool works on the whole image at the fit zoom.
    function zoomIn() {
        if (cropping)
            return
        _private.resetSideBySide()
        previewControls.zoomControl.incrementCurrentIndex()
    }

    function zoomOut() {
        if (cropping)
            return
        _private.resetSideBySide()
        previewControls.zoomControl.decrementCurrentIndex()
    }

    function zoomToFit() {
        _private.resetSideBySide()
        previewControls.zoomControl.setToFit()
    }

    function setPreviewCenter(x, y, offset = false) {
        const flick = _private.flickArea
        if (offset && flick && !_private.hasContent(flick)) {
            // Runs again once the new view has laid out its image.
            _private.pendingCenter = { x: x, y: y }
            return
        }
        _private.pendingCenter = null
        _private.resetSideBySide()
        if (flick) {
            if (offset) {
                x -= flick.visibleArea.widthRatio * flick.contentWidth / 2
                y -= flick.visibleArea.heightRatio * flick.contentHeight / 2
            }
            flick.moveTo(x, y, false, true)
        }
        _private.procCurrentRoi()
    }

    // Centres the active view on a point of the input image (image pixels), such as the face
    // Autopilot chose, once the view has taken the output scale set with it.
    function centreOnImagePoint(x, y) {
        Qt.callLater(() => {
            const view = activeImageView.item
            if (view && view.flickArea) {
                _private.resetSideBySide()
                view.flickArea.centreOn(x, y)
            }
            _private.procCurrentRoi()
        })
    }

    function resetCrop() {
        const view = activeImageView.item
        if (view && typeof view.resetCrop === "function")
            view.resetCrop()
    }

    color: baseTheme.color.base80

    QtObject {
        id: _private

        readonly property var view: activeImageView.item
        readonly property var flickArea: view ? view.flickArea : null
        readonly property real dpr: osUtils.devicePixelRatio
        readonly property var selectedFaces: {
            const faces = _top.currentControls && _top.currentControls["Face Recovery"]
            const list = faces && faces.params ? faces.params.selectedFaces : undefined
            return list || []
        }
        readonly property bool originalRequested: _top.viewOriginal || imageNavigator.panning || previewState.moving
                                                  || previewControls.originalActive
        readonly property bool showOriginal: originalRequested
                                             || previewControls.progressState !== ImagePreview.ProgressState.Completed
        property var pendingCenter: null
        property var pendingViewMode: undefined

        function hasContent(flick) {
            return flick.contentWidth > 0 && flick.contentHeight > 0
        }

        function isSideBySide() {
            return view && typeof view.resetLastTouched === "function"
        }

        function resetSideBySide() {
            if (isSideBySide())
                view.resetLastTouched()
        }

        function procCurrentRoi() {
            if (typeof imageProcessor !== "undefined" && typeof imageProcessor.procCurrentRoi === "function")
                Qt.callLater(imageProcessor.procCurrentRoi)
        }

        function requestStep() {
            if (imageNavigator.panning || previewState.moving)
                return
            if (PreviewMath.sameRect(previewState.roi, _top.procResult ? _top.procResult.requestRoi : undefined))
                return
            previewControls.originalActive = false
            Qt.callLater(emitRequest)
        }

        function emitRequest() {
            _top.requestProc(previewState.roi)
        }

        function setViewMode(value, update = true) {
            if (!update && !(flickArea && hasContent(flickArea))) {
                // Waits for the view's content size instead of polling.
                pendingViewMode = flickArea ? value : undefined
                return
            }
            pendingViewMode = undefined
            const x = flickArea ? (flickArea.visibleArea.xPosition + flickArea.visibleArea.widthRatio / 2) * flickArea.contentWidth : 0
            const y = flickArea ? (flickArea.visibleArea.yPosition + flickArea.visibleArea.heightRatio / 2) * flickArea.contentHeight : 0
            const components = [singleViewComponent, splitViewComponent, sideBySideViewComponent]
            // A mode this version does not know (stored by another one) opens the default, side by side.
            if (!(value >= 0 && value < components.length))
                value = 2
            // Locked controls keep the single view; the selector still takes the chosen mode.
            const component = _top.controlsAreLocked ? singleViewComponent : components[value]
            if (activeImageView.sourceComponent !== component)
                activeImageView.sourceComponent = component
            if (update)
                previewControls.setViewMode(value)
            else
                Qt.callLater(_top.setPreviewCenter, x, y, true)
        }

        function contentSized() {
            if (!flickArea || !hasContent(flickArea))
                return
            if (pendingViewMode !== undefined)
                setViewMode(pendingViewMode, false)
            if (pendingCenter)
                _top.setPreviewCenter(pendingCenter.x, pendingCenter.y, true)
        }

        // Centres the active view once per new image, as soon as the view has an image with a size.
        function centreNewImage() {
            const view = activeImageView.item
            if (activeImageView.centered || !view || view.imageSize.width <= 0)
                return
            activeImageView.centered = true
            // The flick area takes its new size in this turn of the event loop; centre after it.
            Qt.callLater(() => {
                _private.resetSideBySide()
                view.flickArea.moveToCenter()
            })
        }

        function navigatorPosition(mouse) {
            const flick = flickArea
            const nav = imageNavigator.navItem
            if (!flick || nav.fillRect.width <= 0 || nav.fillRect.height <= 0)
                return
            const fx = previewState.imageSize.width / nav.fillRect.width
            const fy = previewState.imageSize.height / nav.fillRect.height
            const maxX = Math.max(0, nav.fillRect.width - nav.roi.width)
            const maxY = Math.max(0, nav.fillRect.height - nav.roi.height)
            const px = Math.min(Math.max(mouse.x - nav.roi.width / 2, 0), maxX)
            const py = Math.min(Math.max(mouse.y - nav.roi.height / 2, 0), maxY)
            flick.moveTo(px * fx, py * fy, false)
        }
    }

    ImagePreviewState {
        id: previewState

        readonly property bool moving: _private.view ? _private.view.moving : false

        procResult: _top.procResult
        currentControls: _top.currentControls
        currentImage: _top.currentImage
        imageSize: _private.view ? _private.view.imageSize : Qt.size(0, 0)
        realSize: _private.view && _private.view.realSize !== undefined ? _private.view.realSize
                                                                         : Qt.size(activeImageView.width, activeImageView.height)
        flickArea: _private.flickArea
        zoom: previewControls.zoomControl.currentZoom !== undefined ? previewControls.zoomControl.currentZoom : 1
        centerOffsetX: _private.flickArea ? _private.flickArea.width * _private.dpr / (2 * previewState.scale * previewState.zoom) : 0
        centerOffsetY: _private.flickArea ? _private.flickArea.height * _private.dpr / (2 * previewState.scale * previewState.zoom) : 0

        onRoiChanged: if (!moving) _private.requestStep()
        onMovingChanged: if (!moving) _private.requestStep()
        onSetPreviewCenter: (x, y) => _top.setPreviewCenter(x, y)
        onMouseRightClick: location => {
            if (!_top.showMask && !_top.showFaces)
                _top.showRightClickMenuAtPoint(location)
        }
        onZoomChanged: _private.resetSideBySide()
    }

    VMaskController {
        id: maskController
        processedMask: _top.processedMask
        superpixels: _top.superpixels
        brushSize: 0.25
        onAddStroke: stroke => _top.addStroke(stroke)
    }

    Connections {
        target: _private.flickArea
        function onContentWidthChanged() { _private.contentSized() }
        function onContentHeightChanged() { _private.contentSized() }
    }

    onBeforeImageChanged: activeImageView.centered = false
    // A stroke belongs to the image it was painted on.
    onCurrentImageChanged: maskController.cancelStroke()
    onCroppingChanged: if (cropping) zoomToFit()
    // The bar's selector always holds the stored mode (the host's own settings copy may be older);
    // it is also the mode to return to once the controls unlock.
    onControlsAreLockedChanged: _private.setViewMode(previewControls.currentViewMode, false)

    ViewModeSettings {
        id: viewModeSettings
        onLastViewModeChanged: _private.setViewMode(lastViewMode)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: activeImageView
            objectName: "activeImageView"

            property bool centered: false
            readonly property int lastViewMode: viewModeSettings.lastViewMode

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Component.onCompleted: _private.setViewMode(lastViewMode)
        }

        PreviewControls {
            id: previewControls
            objectName: "previewControls"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            fitScale: previewState.fitZoom
            imageLoaded: activeImageView.visible
            originalRequested: _private.originalRequested
            noFiltersAreEnabled: _top.noFiltersAreEnabled
            isLoadingImage: _top.isLoadingImage
            errorStatus: _top.errorStatus
            isFileViewExpanded: _top.isFileViewExpanded
            isCropping: _top.cropping
            isMasking: _top.showMask
            onViewModeChanged: value => _private.setViewMode(value, false)
            onSetFileViewExpanded: expanded => _top.setFileViewExpanded(expanded)
        }
    }

    QImageView {
        id: loadingPreviewView
        objectName: "loadingPreview"
        x: activeImageView.x
        y: activeImageView.y
        width: activeImageView.width
        height: activeImageView.height
        fitSize: Qt.size(width * _private.dpr, height * _private.dpr)
        qimage: imageUtils.isValidVariant(_top.loadingPreview) ? _top.loadingPreview : imageUtils.blankImage()
        visible: imageUtils.isValidVariant(_top.loadingPreview) && !_top.pictureDrawn
    }

    ImageNavigator {
        id: imageNavigator
        anchors.fill: parent
        enabled: previewState.imageSize.width > 0
        imageData: _top.visible && !_top.isLoadingImage ? _top.beforeImageData : imageUtils.blankImage()
        roi: previewState.roi
        size: previewState.imageSize
        mask: _top.processedMask
        faceLandmarks: _top.faceLandmarks
        showMask: _top.showMask
        showFaces: _top.showFaces
        selectedFaces: _private.selectedFaces
        onPressed: mouse => {
            _private.resetSideBySide()
            _private.navigatorPosition(mouse)
            if (typeof globalFocus !== "undefined")
                globalFocus.forceActiveFocus()
        }
        onPositionChanged: mouse => _private.navigatorPosition(mouse)
        onReleased: _private.requestStep()
    }

    Component {
        id: singleViewComponent
        SingleImageView {
            implicitWidth: _top.width
            implicitHeight: _top.height - previewControls.height
            controlState: _top.controlState
            cropping: _top.cropping
            cropAspect: _top.cropAspect
            currentCropRect: _top.currentCropRect
            procResult: _top.visible ? _top.procResult : ({})
            imageData: _top.visible && !_top.isLoadingImage ? _top.beforeImageData : imageUtils.blankImage()
            currentScale: previewState.scale
            currentZoom: previewState.zoom
            showOriginal: _private.showOriginal
            roi: previewState.roi
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds
            previewBrushSize: _top.previewBrushSize
            faceLandmarks: _top.faceLandmarks
            showMask: _top.showMask
            showFaces: _top.showFaces
            spaceKeyHeld: _top.spaceKeyHeld
            busyGenerating: _top.busyGenerating
            maskController: _top.maskController
            selectedFaces: _private.selectedFaces
            onImageLoaded: _private.centreNewImage()
            onToggleFace: index => _top.toggleFace(index)
            onZoomIn: _top.zoomIn()
            onZoomOut: _top.zoomOut()
            onCropRectChanged: _top.cropRectUpdated(cropRect)
        }
    }

    Component {
        id: splitViewComponent
        SplitImageView {
            implicitWidth: _top.width
            implicitHeight: _top.height - previewControls.height
            procResult: _top.visible ? _top.procResult : ({})
            imageData: _top.visible && !_top.isLoadingImage ? _top.beforeImageData : imageUtils.blankImage()
            currentScale: previewState.scale
            currentZoom: previewState.zoom
            showOriginal: _private.showOriginal
            roi: previewState.roi
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds
            previewBrushSize: _top.previewBrushSize
            faceLandmarks: _top.faceLandmarks
            showMask: _top.showMask
            showFaces: _top.showFaces
            spaceKeyHeld: _top.spaceKeyHeld
            busyGenerating: _top.busyGenerating
            maskController: _top.maskController
            selectedFaces: _private.selectedFaces
            onImageLoaded: _private.centreNewImage()
            onToggleFace: index => _top.toggleFace(index)
            onZoomIn: _top.zoomIn()
            onZoomOut: _top.zoomOut()
        }
    }

    Component {
        id: sideBySideViewComponent
        SideBySideImageView {
            implicitWidth: _top.width
            implicitHeight: _top.height - previewControls.height
            procResult: _top.visible ? _top.procResult : ({})
            imageData: _top.visible && !_top.isLoadingImage ? _top.beforeImageData : imageUtils.blankImage()
            currentScale: previewState.scale
            currentZoom: previewState.zoom
            showOriginal: _private.showOriginal
            roi: previewState.roi
            mask: _top.mask
            processedMask: _top.processedMask
            superpixels: _top.superpixels
            superpixelsBounds: _top.superpixelsBounds
            previewBrushSize: _top.previewBrushSize
            faceLandmarks: _top.faceLandmarks
            showMask: _top.showMask
            showFaces: _top.showFaces
            spaceKeyHeld: _top.spaceKeyHeld
            busyGenerating: _top.busyGenerating
            maskController: _top.maskController
            selectedFaces: _private.selectedFaces
            onImageLoaded: _private.centreNewImage()
            onToggleFace: index => _top.toggleFace(index)
            onZoomIn: _top.zoomIn()
            onZoomOut: _top.zoomOut()
        }
    }
}
