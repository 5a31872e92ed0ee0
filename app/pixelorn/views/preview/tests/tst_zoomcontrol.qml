import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: zoomComponent
        ImageZoomControl {
            width: 100
            height: 24
        }
    }

    TestCase {
        name: "ImageZoomControl"

        function createZoom(fit) {
            return createTemporaryObject(zoomComponent, root, { fitScale: fit })
        }

        function stepThrough(control, forward, count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                if (forward)
                    control.incrementCurrentIndex()
                else
                    control.decrementCurrentIndex()
                seen.push(control.currentZoom)
            }
            return seen
        }

        function test_defaultIsHundredPercentOrFit_data() {
            return [
                { tag: "large image", fit: 0.4, expected: 1 },
                { tag: "tiny image fits above 100 %", fit: 12, expected: 12 },
            ]
        }

        function test_defaultIsHundredPercentOrFit(data) {
            compare(createZoom(data.fit).currentZoom, data.expected)
        }

        function test_stepsStayWithinTheList() {
            const control = createZoom(0.4)
            compare(stepThrough(control, true, 5), [2, 4, 8, 8, 8])
            compare(stepThrough(control, false, 8), [4, 2, 1, 0.67, 0.5, 0.4, 0.4, 0.4])
        }

        function test_chosenStepSurvivesResize() {
            const control = createZoom(0.4)
            control.incrementCurrentIndex()
            compare(control.currentZoom, 2)
            control.fitScale = 0.3
            compare(control.currentZoom, 2)
        }

        function test_fitFollowsResize() {
            const control = createZoom(0.4)
            control.setToFit()
            control.fitScale = 0.35
            compare(control.currentZoom, 0.35)
        }

        function test_droppedStepFallsBackToFit() {
            const control = createZoom(0.2)
            control.setToFit()
            control.incrementCurrentIndex()
            compare(control.currentZoom, 0.25)
            control.fitScale = 0.3
            compare(control.currentZoom, 0.3)
        }

        function test_nothingToFitGivesNoZoom() {
            const control = createZoom(0.4)
            control.fitScale = 0
            control.setToFit()
            compare(control.currentZoom, undefined)
        }
    }
}
