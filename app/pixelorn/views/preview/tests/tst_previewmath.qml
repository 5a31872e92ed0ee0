import QtQuick
import QtTest
import pixelorn

import "../PreviewMath.js" as PreviewMath

TestCase {
    name: "PreviewMath"

    function test_fitZoom_data() {
        return [
            { tag: "landscape in a wide view", real: Qt.size(1000, 800), image: Qt.size(4000, 3000), scale: 1, dpr: 1, expected: 0.25 },
            { tag: "output scale halves it", real: Qt.size(1000, 800), image: Qt.size(4000, 3000), scale: 2, dpr: 1, expected: 0.125 },
            { tag: "device pixels", real: Qt.size(1000, 800), image: Qt.size(4000, 3000), scale: 1, dpr: 2, expected: 0.5 },
            { tag: "height bound", real: Qt.size(1000, 300), image: Qt.size(4000, 3000), scale: 1, dpr: 1, expected: 0.1 },
            { tag: "image loading", real: Qt.size(1000, 800), image: Qt.size(0, 0), scale: 1, dpr: 1, expected: undefined },
            { tag: "empty view", real: Qt.size(0, 0), image: Qt.size(4000, 3000), scale: 1, dpr: 1, expected: undefined },
        ]
    }

    function test_fitZoom(data) {
        compare(PreviewMath.fitZoom(data.real, data.image, data.scale, data.dpr), data.expected)
    }

    function texts(entries) {
        return entries.map(e => e.text)
    }

    function test_zoomEntries_data() {
        return [
            { tag: "fit 0.4", fit: 0.4, texts: ["Fit 40%", "50%", "67%", "100%", "200%", "400%", "800%"] },
            { tag: "fit 1.5", fit: 1.5, texts: ["100%", "Fit 150%", "200%", "400%", "800%"] },
            { tag: "fit 12", fit: 12, texts: ["100%", "200%", "400%", "800%", "Fit 1200%"] },
            { tag: "fit 0.05 keeps 6 %", fit: 0.05, texts: ["Fit 5%", "6%", "12%", "25%", "33%", "50%", "67%", "100%", "200%", "400%", "800%"] },
            // A step equal to the fit zoom after rounding to two decimals is left out.
            { tag: "fit rounds to a step", fit: 0.499, texts: ["Fit 50%", "67%", "100%", "200%", "400%", "800%"] },
        ]
    }

    function test_zoomEntries(data) {
        compare(texts(PreviewMath.zoomEntries(data.fit, p => "Fit " + p)), data.texts)
    }

    function test_zoomEntries_fitValueWithoutFit() {
        const entries = PreviewMath.zoomEntries(0, p => "Fit " + p)
        compare(entries[entries.findIndex(e => e.text === "Fit 0%")].value, 1)
    }

    function test_visibleRegion_data() {
        // Image 4000 x 3000 at zoom 2 in a flick area of 1000 x 800: the content is 8000 x 6000.
        const area = (x, y, w, h) => ({ xPosition: x / 8000, yPosition: y / 6000, widthRatio: w / 8000, heightRatio: h / 6000 })
        return [
            { tag: "half pixel floored", area: area(1001, 0, 1000, 800), expected: [500, 0, 500, 400], overflow: false },
            { tag: "zoom 1.5 floors x", area: { xPosition: 0.1234, yPosition: 0.5, widthRatio: 0.25, heightRatio: 0.25 }, expected: [493, 1500, 1000, 750], overflow: false },
            { tag: "last column moves left", area: { xPosition: 0.9, yPosition: 0, widthRatio: 0.10001, heightRatio: 1 }, expected: [3599, 0, 401, 3000], overflow: true },
            { tag: "float noise adds no column", area: { xPosition: 0, yPosition: 0, widthRatio: 0.1000000000001, heightRatio: 1 }, expected: [0, 0, 400, 3000], overflow: false },
            { tag: "float noise removes no row", area: { xPosition: 0, yPosition: 110 / 300 * 0.9999999999999, widthRatio: 0.1, heightRatio: 0.1 }, expected: [0, 1100, 400, 300], overflow: false },
        ]
    }

    function test_visibleRegion(data) {
        const r = PreviewMath.visibleRegion(data.area, 4000, 3000)
        compare([r.x, r.y, r.width, r.height], data.expected)
        compare(r.overflowX, data.overflow)
    }

    function test_accumulateWheel() {
        let state = { value: 0, step: 0 }
        const steps = []
        for (const delta of [60, 60, 120, -120, 60, -60, -100, -20])
            steps.push((state = PreviewMath.accumulateWheel(state.value, delta)).step)
        compare(steps, [0, 1, 1, -1, 0, 0, 0, -1])
    }

    function test_borderPoint_data() {
        return [
            { tag: "steep exit through the right border", h: Qt.point(98, 50), p: Qt.point(101, 60), expected: Qt.point(99, 56.666666666666664) },
            { tag: "exit through the bottom stays on the last row", h: Qt.point(50, 98), p: Qt.point(52, 104), expected: Qt.point(50.666666666666664, 99) },
            { tag: "exit through the top", h: Qt.point(50, 2), p: Qt.point(54, -2), expected: Qt.point(52, 0) },
            { tag: "horizontal exit to the left", h: Qt.point(3, 40), p: Qt.point(-5, 40), expected: Qt.point(0, 40) },
            { tag: "vertical exit downwards", h: Qt.point(30, 97), p: Qt.point(30, 140), expected: Qt.point(30, 99) },
            { tag: "within one pixel clears", h: Qt.point(99, 50), p: Qt.point(100, 50.5), expected: null },
        ]
    }

    function test_borderPoint(data) {
        const point = PreviewMath.borderPoint(data.h, data.p, 100, 100)
        if (data.expected === null) {
            compare(point, null)
            return
        }
        verify(point.x >= 0 && point.x < 100 && point.y >= 0 && point.y < 100, JSON.stringify(point))
        fuzzyCompare(point.x, data.expected.x, 1e-9)
        fuzzyCompare(point.y, data.expected.y, 1e-9)
    }

    function test_progressState_data() {
        const base = { imageLoaded: true, isCropping: false, isMasking: false, errorStatus: "", originalRequested: false,
                       isLoadingImage: false, noFiltersAreEnabled: false, progress: 50 }
        const S = PreviewMath.ProgressState
        const with_ = extra => Object.assign({}, base, extra)
        return [
            { tag: "hidden wins over all", state: with_({ imageLoaded: false, isCropping: true, errorStatus: "x" }), expected: S.Unknown },
            { tag: "cropping over error", state: with_({ isCropping: true, errorStatus: "x" }), expected: S.Cropping },
            { tag: "masking over error", state: with_({ isMasking: true, errorStatus: "x" }), expected: S.Masking },
            { tag: "error over original", state: with_({ errorStatus: "x", originalRequested: true, progress: 100 }), expected: S.ModelError },
            { tag: "original over loading", state: with_({ originalRequested: true, isLoadingImage: true }), expected: S.ViewOriginal },
            { tag: "loading over no filters", state: with_({ isLoadingImage: true, noFiltersAreEnabled: true }), expected: S.LoadingImage },
            { tag: "no filters over progress", state: with_({ noFiltersAreEnabled: true, progress: 100 }), expected: S.NoFiltersEnabled },
            { tag: "exactly 100", state: with_({ progress: 100 }), expected: S.Completed },
            { tag: "exactly 0", state: with_({ progress: 0 }), expected: S.Idle },
            { tag: "99.5 is processing", state: with_({ progress: 99.5 }), expected: S.Processing },
        ]
    }

    function test_progressState(data) {
        compare(PreviewMath.progressState(data.state), data.expected)
    }

    function test_faceBox_data() {
        const roi = { width: 4000, height: 3000 }
        return [
            { tag: "full size, zoom 1, dpr 2", face: [100, 50, 199, 149], zoom: 1, dpr: 2, small: false,
              expected: { x: 50, y: 25, width: 50, height: 50, border: 4, radius: 4, dot: false } },
            { tag: "full size, zoom 4, dpr 2", face: [100, 50, 199, 149], zoom: 4, dpr: 2, small: false,
              expected: { x: 200, y: 100, width: 200, height: 200, border: 8, radius: 8, dot: false } },
            { tag: "small face becomes a centred dot", face: [1000, 1000, 1150, 1150], zoom: 0.05, dpr: 2, small: true,
              expected: { x: 49.75, y: 49.75, width: 8, height: 8, border: 0, radius: 4, dot: true } },
            { tag: "larger face stays a box in small mode", face: [1000, 1000, 1300, 1300], zoom: 0.05, dpr: 2, small: true,
              expected: { x: 50, y: 50, width: 15.05, height: 15.05, border: 2, radius: 4, dot: false } },
            { tag: "empty face at tiny zoom is one pixel", face: [10, 10, 10, 10], zoom: 0.01, dpr: 1, small: false,
              expected: { x: 0.1, y: 0.1, width: 1, height: 1, border: 1, radius: 1, dot: false } },
        ]
    }

    function test_faceBox(data) {
        const box = PreviewMath.faceBox(data.face, data.zoom, data.dpr, data.small, { width: 4000, height: 3000 })
        for (const key in data.expected) {
            if (typeof data.expected[key] === "number")
                fuzzyCompare(box[key], data.expected[key], 1e-9, key)
            else
                compare(box[key], data.expected[key], key)
        }
    }
}
