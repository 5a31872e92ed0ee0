import QtQuick
import QtTest
import pixelorn

// Pixels drawn by the software renderer: a 40 x 40 red shape with radius 10 on white.
Item {
    width: 100
    height: 100

    Rectangle {
        id: canvas
        width: 100
        height: 100
        color: "white"
    }

    TestCase {
        id: testCase
        name: "VRoundedRectangle"
        when: windowShown

        Component {
            id: shapeComponent
            VRoundedRectangle {
                width: 40
                height: 40
                radius: 10
                color: "red"
            }
        }

        function makeShape(properties) {
            const shape = createTemporaryObject(shapeComponent, canvas, properties)
            waitForRendering(shape)
            return shape
        }

        function isColor(pixel, expected) {
            const want = Qt.color(expected)
            return Math.abs(pixel.r - want.r) < 0.02 && Math.abs(pixel.g - want.g) < 0.02
                   && Math.abs(pixel.b - want.b) < 0.02
        }

        // Corner pixels: a rounded corner shows the background there, a square one the fill.
        function test_corners_data() {
            return [
                { tag: "all rounded", flags: {}, square: [] },
                { tag: "top left square", flags: { topLeftRounded: false }, square: ["topLeft"] },
                { tag: "top right square", flags: { topRightRounded: false }, square: ["topRight"] },
                { tag: "bottom left square", flags: { bottomLeftRounded: false }, square: ["bottomLeft"] },
                { tag: "bottom right square", flags: { bottomRightRounded: false }, square: ["bottomRight"] },
                { tag: "all square", square: ["topLeft", "topRight", "bottomLeft", "bottomRight"],
                  flags: { topLeftRounded: false, topRightRounded: false, bottomLeftRounded: false,
                           bottomRightRounded: false } },
            ]
        }

        function test_corners(data) {
            const shape = makeShape(data.flags)
            const image = grabImage(shape)
            const corners = { topLeft: [1, 1], topRight: [38, 1], bottomLeft: [1, 38], bottomRight: [38, 38] }
            for (const corner in corners) {
                const expected = data.square.indexOf(corner) >= 0 ? "red" : "white"
                const at = corners[corner]
                verify(isColor(image.pixel(at[0], at[1]), expected), corner + " should be " + expected)
            }
            verify(isColor(image.pixel(20, 20), "red"))
        }

        function test_flagWithoutRadiusChangesNothing() {
            const image = grabImage(makeShape({ radius: 0, topLeftRounded: false }))
            for (const at of [[0, 0], [39, 0], [0, 39], [39, 39]])
                verify(isColor(image.pixel(at[0], at[1]), "red"), at)
        }

        // A translucent fill is painted twice where a corner is squared off.
        function test_translucentCoverShowsDenser() {
            const image = grabImage(makeShape({ color: "#80ff0000", topLeftRounded: false }))
            const covered = image.pixel(10, 10)
            const single = image.pixel(30, 30)
            verify(covered.g < single.g - 0.1, "covered " + covered + " single " + single)
        }

        function test_transparentShowsNothing() {
            const clear = grabImage(makeShape({ color: "transparent", topLeftRounded: false }))
            verify(isColor(clear.pixel(10, 10), "white"))
            verify(isColor(clear.pixel(30, 30), "white"))
        }

        function test_coversFollowTheSize() {
            const shape = makeShape({ topRightRounded: false })
            shape.width = 80
            shape.height = 60
            waitForRendering(shape)
            const image = grabImage(shape)
            verify(isColor(image.pixel(78, 1), "red"))
            verify(isColor(image.pixel(1, 1), "white"))
            verify(isColor(image.pixel(78, 58), "white"))
        }

        Component {
            id: withContent
            VRoundedRectangle {
                width: 40
                height: 40
                radius: 10
                color: "red"
                topLeftRounded: false
                Rectangle { width: 20; height: 20; color: "blue" }
            }
        }

        function test_contentDrawsAboveTheCovers() {
            const shape = createTemporaryObject(withContent, canvas)
            waitForRendering(shape)
            verify(isColor(grabImage(shape).pixel(5, 5), "blue"))
        }
    }
}
