import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// Gestures on the preview that must not leave it in a state the user cannot see or undo: zooming
// while cropping, a navigator press lost while the next image loads, and a brush stroke whose
// release the mask does not see.
Item {
    id: root
    width: 900
    height: 440

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    Item { id: navPane; x: 600; width: 300; height: 200 }

    property var imageData: ({ image: PreviewTestImages.solid(1200, 800, "blue"), metadata: {},
                               fullSize: Qt.size(1200, 800) })

    ImagePreview {
        id: previewPanel
        width: 600
        height: 440
        navigator.parent: navPane
        beforeImageData: root.imageData
        procResult: ({})
        controlState: null
        currentControls: ({})
        featheringAmount: 0
        mask: undefined
        processedMask: undefined
        superpixels: undefined
        superpixelsBounds: []
        faceLandmarks: []
        currentImage: "a"
        noFiltersAreEnabled: false
        spaceKeyHeld: false
        isLoadingImage: false
        errorStatus: ""
        currentCropRect: Qt.rect(0, 0, 1, 1)
        isFileViewExpanded: false
        viewOriginal: false
    }

    SignalSpy { id: cropSpy; target: previewPanel; signalName: "cropRectUpdated" }
    SignalSpy { id: requestSpy; target: previewPanel; signalName: "requestProc" }
    SignalSpy { id: strokeSpy; target: previewPanel; signalName: "addStroke" }

    TestCase {
        name: "PreviewGestures"
        when: windowShown

        function zoomControl() { return findChild(previewPanel, "previewControls").zoomControl }
        function view() { return findChild(previewPanel, "activeImageView").item }

        function init() {
            previewPanel.cropping = false
            previewPanel.showMask = false
            previewPanel.currentImage = "a"
            root.imageData = { image: PreviewTestImages.solid(1200, 800, "blue"), metadata: {},
                               fullSize: Qt.size(1200, 800) }
            findChild(previewPanel, "previewControls").setViewMode(0)
            tryVerify(() => previewPanel.procRoi.width > 0, 5000)
        }

        // The wheel and the zoom shortcuts leave the crop tool at the fit zoom, and the crop it
        // reports stays on the image.
        function test_zoomingWhileCroppingKeepsTheFit() {
            previewPanel.cropping = true
            tryVerify(() => view().cropRect.width === 1)
            const fit = zoomControl().currentZoom
            cropSpy.clear()
            mouseWheel(view(), view().width / 2, view().height / 2, 0, 120)
            mouseWheel(view(), view().width / 2, view().height / 2, 0, 120)
            previewPanel.zoomIn()
            wait(100)
            compare(zoomControl().currentZoom, fit)
            const crop = cropSpy.count > 0 ? cropSpy.signalArguments[cropSpy.count - 1][0] : view().cropRect
            verify(crop.x >= 0 && crop.y >= 0 && crop.x + crop.width <= 1 + 1e-9 && crop.y + crop.height <= 1 + 1e-9,
                   "crop " + crop)
        }

        // A navigator press that the navigator loses (it is disabled while the next image loads)
        // ends the pan, so the next image is processed again.
        function test_lostNavigatorPressEndsThePan() {
            const navigator = previewPanel.navigator
            const fill = navigator.navItem.fillRect
            mousePress(navigator, fill.x + 50, fill.y + 50)
            mouseMove(navigator, fill.x + 60, fill.y + 60)
            verify(navigator.panning)
            previewPanel.isLoadingImage = true
            tryVerify(() => !navigator.enabled)
            mouseRelease(navigator, fill.x + 60, fill.y + 60)
            requestSpy.clear()
            root.imageData = { image: PreviewTestImages.solid(1000, 700, "red"), metadata: {},
                               fullSize: Qt.size(1000, 700) }
            previewPanel.isLoadingImage = false
            verify(!navigator.panning)
            previewPanel.zoomIn()
            tryVerify(() => requestSpy.count > 0, 3000, "the next image is processed")
        }

        // A stroke interrupted mid-drag is dropped: hovering afterwards paints nothing and the late
        // release adds nothing, to this image or the next.
        function test_interruptedStrokeIsDropped_data() {
            return [
                { tag: "mask hidden", interrupt: () => { previewPanel.showMask = false } },
                { tag: "another image", interrupt: () => { previewPanel.currentImage = "b" } },
            ]
        }

        function test_interruptedStrokeIsDropped(data) {
            const brush = previewPanel.maskController
            brush.mode = "basic-add"
            previewPanel.showMask = true
            strokeSpy.clear()
            const x = view().width / 2, y = view().height / 2
            mousePress(view(), x, y, Qt.LeftButton)
            mouseMove(view(), x + 10, y, -1, Qt.LeftButton)
            verify(brush.isBrushing)
            data.interrupt()
            mouseRelease(view(), x + 20, y, Qt.LeftButton)
            previewPanel.showMask = true
            mouseMove(view(), x + 30, y)
            verify(!brush.isBrushing)
            compare(brush.currentBasicStroke.points, undefined)
            compare(strokeSpy.count, 0)
        }
    }
}
