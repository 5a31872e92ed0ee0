import QtQuick
import QtTest
import VImageIO
import VImageProcessor
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// A real photograph through the reader, the engine asked for the visible region, the window grabbed:
// the side-by-side view shows the processed region on the right, the original on the left.
Item {
    id: root
    width: 900
    height: 400

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    VImageReader { id: imageReader }

    VEngineController {
        id: imageProcessor
        inputImage: imageReader.imagedata
        params: ({
            "Sharpen": { category: "Sharpen", model: "Sharpen Standard", enabled: true,
                         params: { lensblur: 1, motionblur: 0, noise: 1 } }
        })
        function procCurrentRoi() {
            procRequest(previewPanel.procRoi)
        }
    }

    // The navigator lives in a pane of its own, as in the main window.
    Item {
        id: navPane
        x: 600
        width: 300
        height: 200
    }

    ImagePreview {
        id: previewPanel
        width: 600
        height: 400
        navigator.parent: navPane
        beforeImageData: imageReader.imagedata
        loadingPreview: imageReader.preview
        procResult: imageProcessor.procResult
        procProgress: imageProcessor.progress * 100
        controlState: null
        currentControls: imageProcessor.params
        featheringAmount: 0
        mask: undefined
        processedMask: undefined
        superpixels: undefined
        superpixelsBounds: []
        faceLandmarks: []
        currentImage: imageReader.filepath
        noFiltersAreEnabled: false
        spaceKeyHeld: false
        isLoadingImage: imageReader.loading
        errorStatus: ""
        currentCropRect: Qt.rect(0, 0, 1, 1)
        isFileViewExpanded: false
        viewOriginal: false
        onRequestProc: roi => {
            if (!viewOriginal && roi.width > 0 && roi.height > 0)
                Qt.callLater(imageProcessor.procCurrentRoi)
        }
    }

    SignalSpy { id: requests; target: previewPanel; signalName: "requestProc" }

    TestCase {
        name: "PreviewEndToEnd"
        when: windowShown

        // Mean absolute difference of the grey values of the two halves' middle parts.
        function halvesDifference() {
            const image = grabImage(previewPanel)
            const half = 302
            let sum = 0, count = 0
            for (let y = 100; y < 300; y += 7) {
                for (let x = 40; x < 260; x += 7) {
                    const left = image.pixel(x, y), right = image.pixel(x + half, y)
                    sum += Math.abs(left.r - right.r) + Math.abs(left.g - right.g) + Math.abs(left.b - right.b)
                    ++count
                }
            }
            return sum / count
        }

        // The reader's reduced copy is shown at once and gives way to the photo once it is drawn.
        function test_reducedPreviewShowsUntilThePhotoIsDrawn() {
            imageReader.clear()
            const shown = findChild(previewPanel, "loadingPreview")
            verify(!shown.visible)
            const events = []
            const onVisible = () => events.push(shown.visible ? "preview shown" : "preview hidden")
            const onRead = () => events.push("photo read")
            shown.visibleChanged.connect(onVisible)
            imageReader.imagedataChanged.connect(onRead)
            imageReader.filepath = PreviewTestImages.photoPath
            tryVerify(() => events.length >= 3, 20000, "events so far: " + events)
            shown.visibleChanged.disconnect(onVisible)
            imageReader.imagedataChanged.disconnect(onRead)
            compare(events, ["preview shown", "photo read", "preview hidden"])
            // Half the upright photo's size; the photo itself is what the views now hold.
            const full = imageUtils.imageSize(imageReader.imagedata.image)
            compare(full.width * full.height, 2048 * 1536)
            compare(imageUtils.imageSize(shown.qimage), Qt.size(full.width / 2, full.height / 2))
            compare(previewPanel.navigator.size, full)
        }

        function test_processedRegionIsOnScreen() {
            imageReader.filepath = PreviewTestImages.photoPath
            tryVerify(() => imageUtils.isValidVariant(imageReader.imagedata.image), 10000, "photo read")
            tryVerify(() => requests.count > 0, 5000, "processing requested")
            tryVerify(() => imageProcessor.procResult.requestRoi !== undefined
                      && imageProcessor.procResult.requestRoi.width === previewPanel.procRoi.width, 20000, "region processed")
            const roi = imageProcessor.procResult.requestRoi
            compare(Qt.rect(roi.x, roi.y, roi.width, roi.height), previewPanel.procRoi)
            verify(previewPanel.procRoi.width > 0 && previewPanel.procRoi.width < 2048, "a part of the photo at 100 %")
            const centre = previewPanel.procRoi.x + previewPanel.procRoi.width / 2
            const width = imageUtils.imageSize(imageReader.imagedata.image).width
            verify(Math.abs(centre - width / 2) <= 1, "the new photo is centred: " + centre + " of " + width)
            tryVerify(() => halvesDifference() > 0.01, 5000, "processed pixels differ from the original")

            tryVerify(() => !findChild(previewPanel, "loadingPreview").visible, 30000, "the photo replaced its reduced copy")
            previewPanel.viewOriginal = true
            wait(200)
            const difference = halvesDifference()
            verify(difference < 0.002, "both halves show the original while it is requested: " + difference)
        }
    }
}
