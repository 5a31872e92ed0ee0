import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme { id: baseTheme; needScaling: false }
    OSUtils { id: osUtils }

    QtObject {
        id: flick
        property real contentX: 100
        property real contentY: 40
        property rect roi: Qt.rect(1, 2, 3, 4)
        signal mouseRightClick(point location)
    }

    Component {
        id: stateComponent
        ImagePreviewState {
            procResult: ({})
            currentControls: ({})
            currentImage: "/a.jpg"
            imageSize: Qt.size(4000, 3000)
            realSize: Qt.size(1000, 750)
            flickArea: flick
            zoom: 1
            centerOffsetX: 500
            centerOffsetY: 375
        }
    }

    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "ImagePreviewState"

        function enhance(scale) {
            return { "Enhance": { params: { scale: scale } } }
        }

        function test_scaleFollowsResultsAndResetsPerImage() {
            const state = createTemporaryObject(stateComponent, root)
            compare(state.scale, 1)
            state.procResult = { scale: 2 }
            compare(state.scale, 2)
            state.procResult = { image: 1 }
            compare(state.scale, 1)
            state.procResult = { scale: 4 }
            state.currentImage = "/b.jpg"
            compare(state.scale, 1)
        }

        function test_requestedScaleMovesTheCentre() {
            const state = createTemporaryObject(stateComponent, root)
            const spy = createTemporaryObject(spyComponent, root, { target: state, signalName: "setPreviewCenter" })
            state.currentControls = enhance(2)
            compare(state.scale, 2)
            compare(spy.count, 1)
            compare([spy.signalArguments[0][0], spy.signalArguments[0][1]], [600, 415])
            state.currentControls = enhance(2)
            compare(spy.count, 1)
        }

        function test_fitZoomKeepsItsValueWhileLoading() {
            const state = createTemporaryObject(stateComponent, root)
            compare(state.fitZoom, 0.25)
            state.procResult = { scale: 2 }
            compare(state.fitZoom, 0.125)
            state.imageSize = Qt.size(0, 0)
            compare(state.fitZoom, 0.125)
            state.realSize = Qt.size(0, 0)
            compare(state.fitZoom, 0.125)
            verify(isFinite(state.fitZoom))
        }

        function test_regionAndRightClickComeFromTheFlickArea() {
            const state = createTemporaryObject(stateComponent, root)
            compare(state.roi, Qt.rect(1, 2, 3, 4))
            const spy = createTemporaryObject(spyComponent, root, { target: state, signalName: "mouseRightClick" })
            flick.mouseRightClick(Qt.point(5, 6))
            compare(spy.count, 1)
            state.flickArea = null
            compare(state.roi, Qt.rect(0, 0, 0, 0))
        }
    }
}
