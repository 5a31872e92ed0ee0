import QtQuick
import QtTest
import pixelorn

// The shader items over a blue backdrop, 100 x 100 device pixels (one texel per pixel): whatever
// an item leaves transparent shows blue.
Item {
    width: 100
    height: 100

    Rectangle {
        id: backdrop
        width: 100
        height: 100
        color: "blue"

        Rectangle {
            id: picture
            anchors.fill: parent
            color: "red"
        }

        ShaderEffectSource {
            id: pictureTexture
            sourceItem: picture
            hideSource: true
            live: true
        }

        Item {
            id: host
            anchors.fill: parent
        }
    }

    TestCase {
        id: testCase
        name: "ShaderItems"
        when: windowShown

        Component {
            id: splitComponent
            VSplitViewShader { source: pictureTexture }
        }

        Component {
            id: darkenComponent
            VDarkenShader { source: pictureTexture }
        }

        Component {
            id: cloneComponent
            VCloneShader { source: pictureTexture }
        }

        function init() {
            picture.color = "red"
        }

        function drawn(component, properties) {
            const item = createTemporaryObject(component, host, properties)
            verify(item, "shader item created")
            waitForRendering(host)
            return grabImage(host)
        }

        function verifyColor(pixel, r, g, b, what) {
            const tolerance = 3 / 255
            verify(Math.abs(pixel.r - r) <= tolerance && Math.abs(pixel.g - g) <= tolerance
                   && Math.abs(pixel.b - b) <= tolerance,
                   what + ": got " + pixel + ", expected rgb(" + r + ", " + g + ", " + b + ")")
        }

        function test_split_data() {
            return [
                { tag: "default half", properties: {}, lastRed: 49 },
                { tag: "left edge draws nothing", properties: { dividerValueX: 0 }, lastRed: -1 },
                { tag: "right edge draws all", properties: { dividerValueX: 1 }, lastRed: 99 },
                { tag: "quarter", properties: { dividerValueX: 0.25 }, lastRed: 24 },
            ]
        }

        function test_split(data) {
            const image = drawn(splitComponent, data.properties)
            for (const x of [0, 24, 25, 49, 50, 99]) {
                if (x <= data.lastRed)
                    verifyColor(image.pixel(x, 50), 1, 0, 0, "x " + x)
                else
                    verifyColor(image.pixel(x, 50), 0, 0, 1, "x " + x)
            }
        }

        function test_darken_data() {
            const middle = Qt.rect(0.25, 0.25, 0.5, 0.5)
            return [
                { tag: "amount 0 blackens outside", amount: 0, exclude: middle, outside: [0, 0, 0] },
                { tag: "amount 1 changes nothing", amount: 1, exclude: middle, outside: [1, 0, 0] },
                { tag: "amount 0.5 halves", amount: 0.5, exclude: middle, outside: [0.5, 0, 0] },
            ]
        }

        function test_darken(data) {
            const image = drawn(darkenComponent, { amount: data.amount, exclude: data.exclude })
            const o = data.outside
            for (const at of [[0, 0], [24, 50], [75, 50], [50, 99], [99, 99]])
                verifyColor(image.pixel(at[0], at[1]), o[0], o[1], o[2], "outside at " + at)
            for (const at of [[25, 50], [50, 50], [74, 74], [50, 25]])
                verifyColor(image.pixel(at[0], at[1]), 1, 0, 0, "inside at " + at)
        }

        function test_darkenEmptyExclusionDarkensAll() {
            const image = drawn(darkenComponent, { amount: 0, exclude: Qt.rect(0.5, 0.5, 0, 0.5) })
            verifyColor(image.pixel(50, 75), 0, 0, 0, "at the empty exclusion")
            verifyColor(image.pixel(10, 10), 0, 0, 0, "elsewhere")
        }

        // Half-transparent red: kept alpha lets half the blue through.
        function test_darkenKeepsAlpha() {
            picture.color = Qt.rgba(1, 0, 0, 0.5)
            const image = drawn(darkenComponent, { amount: 0, exclude: Qt.rect(0, 0, 0, 0) })
            verifyColor(image.pixel(50, 50), 0, 0, 0.5, "darkened half-transparent red")
        }

        function test_clone_data() {
            return [
                { tag: "opaque", alpha: 1, expected: [1, 0, 0] },
                { tag: "half transparent over blue", alpha: 0.5, expected: [0.5, 0, 0.5] },
            ]
        }

        function test_clone(data) {
            picture.color = Qt.rgba(1, 0, 0, data.alpha)
            const e = data.expected
            verifyColor(drawn(cloneComponent, {}).pixel(50, 50), e[0], e[1], e[2], "clone")
        }
    }
}
