import QtQuick
import QtTest
import "qrc:/pixelorn/views/rightPanel/controls/BrushSizes.js" as BrushSizes

TestCase {
    name: "BrushSizes"

    // A 6000 x 4000 image: R = 187.5 pixels.
    readonly property real longest: 6000

    function test_sizeToDiameter_data() {
        return [
            { tag: "smallest", size: 0.5, diameter: 1 },
            { tag: "middle", size: 50, diameter: 375 },
            { tag: "largest", size: 100, diameter: 1500 },
            { tag: "three quarters", size: 75, diameter: 937.5 },
            { tag: "just below the middle stays below it", size: 49.999, diameter: 374.99 },
        ]
    }

    function test_sizeToDiameter(data) {
        fuzzyCompare(BrushSizes.brushToPixelSize(data.size, longest), data.diameter, 0.01)
    }

    function test_roundTrip_data() {
        return [0.5, 1, 10, 25, 49, 49.5, 49.9, 49.999, 50, 50.001, 51, 75, 99.9, 100].map(s => ({ tag: String(s), size: s }))
    }

    function test_roundTrip(data) {
        for (const edge of [6000, 1024, 40]) {
            const diameter = BrushSizes.brushToPixelSize(data.size, edge)
            fuzzyCompare(BrushSizes.pixelToBrushSize(diameter, edge), data.size, 1e-9)
        }
    }

    function test_diameterIsMonotonic() {
        let previous = 0
        for (let s = 0.5; s <= 100; s += 0.25) {
            const d = BrushSizes.brushToPixelSize(s, longest)
            verify(d > previous, "diameter grows at size " + s)
            previous = d
        }
    }

    function test_noImage() {
        compare(BrushSizes.brushToPixelSize(50, -1), 0)
        compare(BrushSizes.pixelToBrushSize(375, 0), 0)
        compare(BrushSizes.steppedBasicSize(50, -1, true), 50)
        compare(BrushSizes.steppedBasicSize(50, -1, false), 50)
    }

    function test_stepGrid_data() {
        return [
            { tag: "349", diameter: 349, down: 200, up: 400 },
            { tag: "351", diameter: 351, down: 300, up: 500 },
            { tag: "300", diameter: 300, down: 290, up: 400 },
            { tag: "100", diameter: 100, down: 95, up: 110 },
            { tag: "97", diameter: 97, down: 90, up: 100 },
            { tag: "10", diameter: 10, down: 8, up: 15 },
            { tag: "2", diameter: 2, down: 0, up: 4 },
            { tag: "1", diameter: 1, down: null, up: 3 },
            { tag: "0.9", diameter: 0.9, down: null, up: null },
            { tag: "100 carried as float noise", diameter: 99.9999999, down: 95, up: 110 },
        ]
    }

    function test_stepGrid(data) {
        compare(BrushSizes.steppedDiameter(data.diameter, false), data.down)
        compare(BrushSizes.steppedDiameter(data.diameter, true), data.up)
    }

    function test_basicSteps() {
        const sizeOf = d => BrushSizes.pixelToBrushSize(d, longest)
        fuzzyCompare(BrushSizes.steppedBasicSize(50, longest, true), sizeOf(500), 1e-9)
        fuzzyCompare(BrushSizes.steppedBasicSize(50, longest, false), sizeOf(300), 1e-9)
        // 2 pixels down aims at 0 and lands on the smallest size; at 1 pixel nothing moves.
        compare(BrushSizes.steppedBasicSize(sizeOf(2), longest, false), 0.5)
        compare(BrushSizes.steppedBasicSize(0.5, longest, false), 0.5)
        compare(BrushSizes.steppedBasicSize(100, longest, true), 100)
    }

    function test_aiSteps() {
        compare(BrushSizes.steppedAiSize(0.25, true), 0.125)
        compare(BrushSizes.steppedAiSize(0.25, false), 0.5)
        compare(BrushSizes.steppedAiSize(0.125, true), 0.125)
        compare(BrushSizes.steppedAiSize(1, false), 1)
    }

    function test_modes() {
        compare(BrushSizes.modeFor(true, false), "basic-sub")
        compare(BrushSizes.modeFor(false, true), "add")
        verify(BrushSizes.isBasic("basic-add"))
        verify(!BrushSizes.isBasic("add"))
        verify(BrushSizes.isAdding("basic-add"))
        verify(!BrushSizes.isAdding("sub"))
    }
}
