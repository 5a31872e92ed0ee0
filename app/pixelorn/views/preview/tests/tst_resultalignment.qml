import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// Each view zoomed in on the corner of a two-colour picture: the result of the visible region lies
// exactly over the original, so switching between them moves no edge.
Item {
    id: root
    width: 620
    height: 200

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }

    Rectangle {
        id: host
        anchors.fill: parent
        color: "black"
    }

    // Blue with a yellow bottom-right quarter from image pixel (80, 40).
    readonly property point cornerAt: Qt.point(80, 40)
    readonly property var original: ({ image: PreviewTestImages.corner(160, 80, cornerAt.x, cornerAt.y, "blue", "yellow"),
                                       metadata: {}, fullSize: Qt.size(160, 80) })

    Component {
        id: singleComponent
        SingleImageView {
            height: parent.height
            controlState: null
            procResult: ({})
            currentScale: 1
            currentZoom: 8
            showOriginal: false
            roi: flickArea.roi
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: null
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            showMask: false
            showFaces: false
            cropping: false
            cropAspect: "Original"
            currentCropRect: Qt.rect(0, 0, 1, 1)
            spaceKeyHeld: false
            busyGenerating: false
            imageData: root.original
        }
    }

    Component {
        id: splitComponent
        SplitImageView {
            height: parent.height
            procResult: ({})
            currentScale: 1
            currentZoom: 8
            showOriginal: false
            roi: flickArea.roi
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: null
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            showMask: false
            showFaces: false
            spaceKeyHeld: false
            busyGenerating: false
            imageData: root.original
        }
    }

    Component {
        id: sideBySideComponent
        SideBySideImageView {
            height: parent.height
            procResult: ({})
            currentScale: 1
            currentZoom: 8
            showOriginal: false
            roi: flickArea.roi
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: null
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            showMask: false
            showFaces: false
            spaceKeyHeld: false
            busyGenerating: false
            imageData: root.original
        }
    }

    TestCase {
        name: "ResultAlignment"
        when: windowShown

        // The corner's screen position, searched right of `fromX`: the first column turning
        // yellow or white along a row below it, and the first row doing so along a column right of it.
        function cornerOnScreen(fromX) {
            const shown = grabImage(host)
            const bright = (x, y) => shown.pixel(x, y).g > 0.5
            let x = fromX
            while (x < root.width && !bright(x, 180))
                ++x
            let y = 0
            while (y < root.height && !bright(x + 16, y))
                ++y
            return Qt.point(x, y)
        }

        // The result is the picture's region in red and white, cornered where the original is.
        function test_resultCoversTheOriginalsPixels_data() {
            const views = [
                { name: "single", component: singleComponent, left: 24 },
                { name: "split", component: splitComponent, left: 24 },
                // The result's frame is the right half: the corner near its middle too.
                { name: "side by side", component: sideBySideComponent, left: 61 },
            ]
            const rows = []
            for (const view of views) {
                for (const width of [600, 604, 610]) {
                    for (const pan of [0, 0.5])
                        rows.push({ tag: view.name + ", " + width + " wide, panned " + pan, component: view.component,
                                    width: width, x: view.left + pan, y: 27 + pan })
                }
            }
            return rows
        }

        function test_resultCoversTheOriginalsPixels(data) {
            const view = createTemporaryObject(data.component, host, { width: data.width })
            tryVerify(() => view.flickArea.roi.width > 0)
            view.flickArea.moveTo(data.x, data.y, false)
            tryVerify(() => view.flickArea.roi.x === Math.floor(data.x) && view.flickArea.roi.y === Math.floor(data.y),
                      3000, "region after panning")
            const roi = view.flickArea.roi
            view.procResult = { image: PreviewTestImages.corner(roi.width, roi.height, root.cornerAt.x - roi.x,
                                                                root.cornerAt.y - roi.y, "red", "white"),
                                requestRoi: roi }
            const previewImage = findChild(view, "previewImage")
            tryVerify(() => previewImage.visible && previewImage.updated, 3000, "result drawn")
            waitForRendering(host)
            const fromX = data.width / 2 + 8
            verify(grabImage(host).pixel(fromX, 10).r > 0.5, "the result shows")
            const withResult = cornerOnScreen(fromX)

            view.showOriginal = true
            tryVerify(() => !previewImage.visible)
            waitForRendering(host)
            verify(grabImage(host).pixel(fromX, 10).b > 0.5, "the original shows")
            const withOriginal = cornerOnScreen(fromX)
            verify(withOriginal.x < data.width - 40 && withOriginal.y < root.height - 40, "corner in view: " + withOriginal)
            compare(withResult, withOriginal, "the corner's place")
        }
    }
}
