import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

Item {
    id: root
    width: 1100
    height: 300

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    Item {
        id: separatorHost
        width: 1000
        height: 200
    }

    Component {
        id: separatorComponent
        SplitViewSeparator {
            anchors.horizontalCenter: separatorHost.horizontalCenter
            previewWidth: separatorHost.width
        }
    }

    Component {
        id: sideBySideComponent
        SideBySideImageView {
            height: 200
            procResult: ({})
            currentScale: 1
            currentZoom: 1
            showOriginal: false
            roi: Qt.rect(0, 0, 0, 0)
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
            imageData: ({ image: PreviewTestImages.solid(40, 30, "blue") })
        }
    }

    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "ComparisonViews"
        when: windowShown

        function test_sideBySideHalves_data() {
            return [
                { tag: "1000 wide", width: 1000, half: 500 },
                { tag: "1001 wide", width: 1001, half: 500 },
                { tag: "1002 wide", width: 1002, half: 502 },
            ]
        }

        function test_sideBySideHalves(data) {
            const view = createTemporaryObject(sideBySideComponent, root, { width: data.width })
            compare(view.realSize, Qt.size(data.half, 200))
        }

        // Moves the pressed separator by dx, one pointer move.
        function dragBy(separator, dx) {
            mousePress(separator, 2, 100)
            mouseMove(separator, 2 + dx, 100, 0, Qt.LeftButton)
            mouseRelease(separator, 2 + dx, 100)
        }

        function test_separatorStopsShortOfTheBoundary() {
            const separator = createTemporaryObject(separatorComponent, separatorHost)
            const spy = createTemporaryObject(spyComponent, root, { target: separator, signalName: "updatePosition" })
            dragBy(separator, 400)
            compare(separator.anchors.horizontalCenterOffset, 400)
            fuzzyCompare(spy.signalArguments[0][0], 0.9, 1e-9)
            // 400 + 100 would pass 496: the move is dropped whole.
            dragBy(separator, 100)
            compare(separator.anchors.horizontalCenterOffset, 400)
            dragBy(separator, 96)
            compare(separator.anchors.horizontalCenterOffset, 496)
            fuzzyCompare(spy.signalArguments[spy.count - 1][0], 0.996, 1e-9)
        }

        function test_separatorWithoutWidthMovesOnlyTheLine() {
            const separator = createTemporaryObject(separatorComponent, separatorHost, { previewWidth: 0 })
            const spy = createTemporaryObject(spyComponent, root, { target: separator, signalName: "updatePosition" })
            dragBy(separator, -50)
            compare(separator.anchors.horizontalCenterOffset, -50)
            compare(spy.count, 0)
        }
    }
}
