import QtQuick
import QtTest
import VImageIO
import VImageProcessor
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// Timings of the preview with a 24-megapixel photograph (6000 x 4000): time to the first drawn
// frame, to the processed visible region on screen, and the frame time while panning.
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/preview_bench -input app/pixelorn/views/preview/bench/bench_preview.qml
Item {
    id: root
    width: 1200
    height: 800

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    VImageReader { id: imageReader }

    property var imageData: ({})

    VEngineController {
        id: imageProcessor
        inputImage: root.imageData
        params: ({ "Sharpen": { category: "Sharpen", model: "Sharpen Standard", enabled: true,
                                params: { lensblur: 0.5, motionblur: 0, noise: 0.5 } } })
        function procCurrentRoi() { procRequest(previewPanel.procRoi) }
    }

    Item { id: navPane; x: 1200; width: 300; height: 200 }

    ImagePreview {
        id: previewPanel
        width: 1200
        height: 800
        navigator.parent: navPane
        beforeImageData: root.imageData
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
        currentImage: root.imageData.filepath || ""
        noFiltersAreEnabled: false
        spaceKeyHeld: false
        isLoadingImage: false
        errorStatus: ""
        currentCropRect: Qt.rect(0, 0, 1, 1)
        isFileViewExpanded: false
        viewOriginal: false
        onRequestProc: roi => Qt.callLater(imageProcessor.procCurrentRoi)
    }

    TestCase {
        name: "PreviewBench"
        when: windowShown

        function test_timings() {
            imageReader.filepath = PreviewTestImages.photoPath
            tryVerify(() => imageUtils.isValidVariant(imageReader.imagedata.image), 20000)
            const big = PreviewTestImages.resized(imageReader.imagedata.image, 6000, 4000)
            const window = root.Window.window
            let swaps = []
            const onSwap = () => swaps.push(Date.now())
            window.frameSwapped.connect(onSwap)

            const start = Date.now()
            root.imageData = { uid: "bench", filepath: "bench.jpg", image: big, metadata: {} }
            tryVerify(() => swaps.length > 0 && swaps[swaps.length - 1] > start, 30000)
            const firstFrame = swaps[swaps.length - 1] - start
            tryVerify(() => {
                const r = imageProcessor.procResult.requestRoi
                return r !== undefined && r.width === previewPanel.procRoi.width && r.x === previewPanel.procRoi.x
                       && previewPanel.procRoi.width > 0
            }, 60000)
            const processed = Date.now() - start

            swaps = []
            let frames = 0
            const mover = () => {
                if (++frames > 120)
                    return
                previewPanel.setPreviewCenter(3000 + frames * 10, 2000, true)
            }
            window.frameSwapped.connect(mover)
            mover()
            tryVerify(() => frames > 120, 60000)
            window.frameSwapped.disconnect(mover)
            window.frameSwapped.disconnect(onSwap)
            const intervals = []
            for (let i = 1; i < swaps.length; ++i)
                intervals.push(swaps[i] - swaps[i - 1])
            intervals.sort((a, b) => a - b)
            const mean = intervals.reduce((a, b) => a + b, 0) / intervals.length
            console.log("first drawn frame: " + firstFrame + " ms")
            console.log("processed region on screen: " + processed + " ms (" + previewPanel.procRoi.width + " x " + previewPanel.procRoi.height + ")")
            console.log("frame while panning: mean " + mean.toFixed(1) + " ms, median " + intervals[Math.floor(intervals.length / 2)] + " ms, over " + intervals.length + " frames")
        }
    }
}
