import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

Item {
    id: root
    width: 300
    height: 200

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    QtObject {
        id: brush
        property string mode: "add"
        property var currentStroke: ({})
        property var currentBasicStroke: ({})
        property int hoveredIndex: -1
        property real brushSize: 0.25
        property real basicBrushSize: 10
        property bool isBrushing: false
        property var starts: []
        property int ends: 0
        property var moves: []
        signal superpixelsChanged()
        function startStroke(point, subtract) { starts.push({ x: point.x, y: point.y, subtract: subtract }) }
        function endStroke() { ends += 1 }
        function cancelStroke() {}
        function mouseMoved(point) { moves.push(point) }
    }

    Component {
        id: flickComponent
        FlickableImage {
            width: 100
            height: 80
            name: "Test"
            imageData: ({ image: PreviewTestImages.solid(400, 300, "blue") })
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: brush
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            spaceKeyHeld: false
            busyGenerating: false
            showMask: false
            showFaces: false
            animateMovement: false
        }
    }

    TestCase {
        name: "FlickableImage"
        when: windowShown

        function createFlick(properties) {
            const flick = createTemporaryObject(flickComponent, root, properties)
            tryVerify(() => flick.roi.width > 0)
            return flick
        }

        function init() {
            brush.starts = []
            brush.ends = 0
            brush.moves = []
        }

        function test_regionFollowsThePosition() {
            const flick = createFlick({ zoom: 2 })
            compare(flick.contentWidth, 800)
            flick.moveTo(101, 0, false, true)
            tryCompare(flick, "roi", Qt.rect(50, 0, 50, 40))
        }

        function test_hiddenImageSnapsToWholePixels() {
            const flick = createFlick({ zoom: 2, showImage: false })
            flick.moveTo(101, 0, false, true)
            tryCompare(flick, "contentX", 100)
            tryCompare(flick, "roi", Qt.rect(50, 0, 50, 40))
        }

        function test_fractionalZoomDoesNotSnap() {
            const flick = createFlick({ zoom: 1.5, showImage: false })
            flick.moveTo(101, 0, false, true)
            tryCompare(flick, "roi", Qt.rect(67, 0, 67, 54))
            compare(flick.contentX, 101)
        }

        // A point of the image comes to the middle of the view, also right after a zoom change,
        // and stops at the image's edges.
        function test_centreOnAnImagePoint() {
            const flick = createFlick({ zoom: 1 })
            flick.moveToCenter()
            tryCompare(flick, "roi", Qt.rect(150, 110, 100, 80))
            flick.zoom = 2
            tryCompare(flick, "roi", Qt.rect(175, 130, 50, 40))
            flick.centreOn(300, 100)
            tryCompare(flick, "roi", Qt.rect(275, 80, 50, 40))
            wait(50)
            compare(flick.roi, Qt.rect(275, 80, 50, 40))
            flick.centreOn(390, 10)
            tryCompare(flick, "roi", Qt.rect(350, 0, 50, 40))
        }

        function test_centringAndZoomKeepTheCentre() {
            const flick = createFlick({ zoom: 1 })
            flick.moveToCenter()
            tryCompare(flick, "roi", Qt.rect(150, 110, 100, 80))
            flick.zoom = 2
            tryCompare(flick, "roi", Qt.rect(175, 130, 50, 40))
        }

        function test_wheelNotchesZoom() {
            const flick = createFlick({ zoom: 1 })
            const zoomIns = createTemporaryObject(spyComponent, root, { target: flick, signalName: "zoomIn" })
            const zoomOuts = createTemporaryObject(spyComponent, root, { target: flick, signalName: "zoomOut" })
            mouseWheel(flick, 10, 10, 0, 60)
            compare(zoomIns.count, 0)
            mouseWheel(flick, 10, 10, 0, 60)
            compare(zoomIns.count, 1)
            mouseWheel(flick, 10, 10, 0, -120)
            compare(zoomOuts.count, 1)
            compare(flick.contentY, 0)
        }

        // The overlay takes the colour and opacity the subject controls store, when they change.
        function test_maskOverlayFollowsTheStoredLook() {
            const flick = createFlick({ zoom: 1, showMask: true })
            mainSettings.maskOverlayOpacity = 0.8
            mainSettings.maskOverlayColor = "blue"
            compare(flick.maskPreviewRef.opacity, 0.8)
            verify(Qt.colorEqual(flick.maskPreviewRef.overlayColor, "blue"), String(flick.maskPreviewRef.overlayColor))
        }

        function test_maskPressesPaintStrokes() {
            const flick = createFlick({ zoom: 0.25, showMask: true })
            // At a quarter one logical pixel is four image pixels.
            mousePress(flick, 20, 10, Qt.LeftButton)
            mouseRelease(flick, 20, 10, Qt.LeftButton)
            mousePress(flick, 2, 2, Qt.RightButton)
            mouseRelease(flick, 2, 2, Qt.RightButton)
            compare(brush.starts, [{ x: 80, y: 40, subtract: false }, { x: 8, y: 8, subtract: true }])
            compare(brush.ends, 2)
        }

        function test_spaceHeldPansInsteadOfPainting() {
            const flick = createFlick({ zoom: 2, showMask: true, spaceKeyHeld: true })
            mousePress(flick, 60, 40, Qt.LeftButton)
            for (let x = 55; x >= 20; x -= 5)
                mouseMove(flick, x, 40, 10, Qt.LeftButton)
            mouseRelease(flick, 20, 40, Qt.LeftButton)
            compare(brush.starts.length, 0)
            verify(flick.contentX > 0)
        }

        function test_rightClickReportsThePointAbove() {
            const flick = createFlick({ zoom: 0.25 })
            const spy = createTemporaryObject(spyComponent, root, { target: flick, signalName: "mouseRightClick" })
            mouseClick(flick, 30, 20, Qt.RightButton)
            compare(spy.count, 1)
            const point = spy.signalArguments[0][0]
            const expected = flick.mapToItem(null, 30, 0)
            compare(Qt.point(point.x, point.y), Qt.point(expected.x, expected.y))
        }
    }

    Component { id: spyComponent; SignalSpy {} }
}
