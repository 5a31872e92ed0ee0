import QtQuick
import QtTest

import "../crop/CropMath.js" as CropMath

TestCase {
    name: "CropMath"

    readonly property var overlay: Qt.size(900, 600)
    readonly property var h: CropMath.Handle

    function fuzzySize(actual, expected) {
        verify(actual !== undefined, "a size")
        fuzzyCompare(actual.width, expected.width, 1e-9)
        fuzzyCompare(actual.height, expected.height, 1e-9)
    }

    function test_fit_data() {
        return [
            { tag: "16:9 left edge 800", w: 800, hh: 300, ratio: Qt.size(16, 9), sides: 1, expected: Qt.size(800, 450) },
            { tag: "16:9 left edge bounded first", w: 900, hh: 300, ratio: Qt.size(16, 9), sides: 1, expected: Qt.size(900, 506.25) },
            { tag: "1:2 height over the overlay", w: 400, hh: 300, ratio: Qt.size(1, 2), sides: 1, expected: Qt.size(300, 600) },
            { tag: "corner: only the width counts", w: 320, hh: 5, ratio: Qt.size(16, 9), sides: 5, expected: Qt.size(320, 180) },
            { tag: "top edge is height-driven", w: 100, hh: 90, ratio: Qt.size(16, 9), sides: 4, expected: Qt.size(160, 90) },
            { tag: "no side: largest box inside", w: 600, hh: 600, ratio: Qt.size(16, 9), sides: 0, expected: Qt.size(600, 337.5) },
            { tag: "free: smallest box covering", w: 200, hh: 200, ratio: Qt.size(-2, -1), sides: 0, expected: Qt.size(400, 200) },
            { tag: "wide ratio pulled past the overlay stays inside", w: 2000, hh: 100, ratio: Qt.size(4, 1), sides: 10, expected: Qt.size(900, 225) },
            { tag: "mixed signs count by proportions", w: 200, hh: 200, ratio: Qt.size(5, -2), sides: 0, expected: Qt.size(500, 200) },
        ]
    }

    function test_fit(data) {
        const r = CropMath.fitAspectRatio(data.w, data.hh, data.ratio, data.sides, Qt.size(10, 10), overlay)
        fuzzySize(r, data.expected)
        verify(r.width <= overlay.width && r.height <= overlay.height)
    }

    function test_fitWithoutSize_data() {
        return [
            { tag: "zero ratio", ratio: Qt.size(0, 0), selection: Qt.size(10, 10) },
            { tag: "one zero component", ratio: Qt.size(3, 0), selection: Qt.size(10, 10) },
            { tag: "no selection yet", ratio: Qt.size(3, 2), selection: Qt.size(0, 0) },
        ]
    }

    function test_fitWithoutSize(data) {
        compare(CropMath.fitAspectRatio(100, 100, data.ratio, 0, data.selection, overlay), undefined)
    }

    // The selection 400x300 centred in the overlay: the dragged side follows the pointer, the
    // opposite side stays.
    function test_requestedSize_data() {
        const sel = Qt.rect(250, 150, 400, 300)
        return [
            { tag: "left edge", handle: 1, p: Qt.point(50, 999), sel: sel, expected: Qt.size(600, 300) },
            { tag: "right edge", handle: 2, p: Qt.point(700, 0), sel: sel, expected: Qt.size(450, 300) },
            { tag: "top edge", handle: 4, p: Qt.point(0, 100), sel: sel, expected: Qt.size(400, 350) },
            { tag: "bottom edge", handle: 8, p: Qt.point(0, 400), sel: sel, expected: Qt.size(400, 250) },
            { tag: "edge past the opposite side keeps 1", handle: 1, p: Qt.point(700, 0), sel: sel, expected: Qt.size(1, 300) },
            { tag: "edge outside the overlay", handle: 1, p: Qt.point(-300, 0), sel: sel, expected: Qt.size(900, 300) },
            { tag: "corner unbounded", handle: 10, p: Qt.point(1000, 700), sel: sel, expected: Qt.size(750, 550) },
            { tag: "off-centre selection", handle: 5, p: Qt.point(20, 30), sel: Qt.rect(100, 50, 200, 100), expected: Qt.size(280, 120) },
        ]
    }

    function test_requestedSize(data) {
        fuzzySize(CropMath.requestedSize(data.handle, data.p, data.sel, overlay), data.expected)
    }

    function test_boundedRequest() {
        fuzzySize(CropMath.boundedRequest(1200, -5, Qt.size(-3, -2), h.Bottom | h.Right, Qt.size(10, 10), overlay),
                  Qt.size(900, 0))
        fuzzySize(CropMath.boundedRequest(800, 10, Qt.size(16, 9), h.Left, Qt.size(10, 10), overlay),
                  Qt.size(800, 450))
        compare(CropMath.boundedRequest(800, 10, Qt.size(16, 9), h.Left, Qt.size(0, 0), overlay), undefined)
    }

    function test_ratioUpdate_data() {
        return [
            { tag: "swap 4:5 to 5:4", prev: Qt.size(4, 5), ratio: Qt.size(5, 4), sel: Qt.size(400, 500), bounds: Qt.size(900, 600), expected: Qt.size(500, 400) },
            { tag: "swap in a narrow overlay", prev: Qt.size(4, 5), ratio: Qt.size(5, 4), sel: Qt.size(400, 500), bounds: Qt.size(450, 600), expected: Qt.size(450, 360) },
            { tag: "1:1 to 16:9", prev: Qt.size(1, 1), ratio: Qt.size(16, 9), sel: Qt.size(600, 600), bounds: Qt.size(900, 600), expected: Qt.size(600, 337.5) },
            { tag: "locking again refits", prev: Qt.size(-400, -300), ratio: Qt.size(1, 1), sel: Qt.size(400, 300), bounds: Qt.size(900, 600), expected: Qt.size(300, 300) },
            { tag: "unlocking changes nothing", prev: Qt.size(3, 2), ratio: Qt.size(-3, -2), sel: Qt.size(300, 200), bounds: Qt.size(900, 600), expected: undefined },
        ]
    }

    function test_ratioUpdate(data) {
        const r = CropMath.ratioUpdate(data.prev, data.ratio, 0, data.sel, data.bounds)
        if (data.expected === undefined)
            compare(r.size, undefined)
        else
            fuzzySize(r.size, data.expected)
        verify(r.remember)
    }

    function test_ratioUpdateKeepsThePreviousRatioWhenTheFitFails() {
        const r = CropMath.ratioUpdate(Qt.size(3, 2), Qt.size(16, 9), 0, Qt.size(0, 0), overlay)
        compare(r.size, undefined)
        verify(!r.remember)
    }

    // Image fitted in a 400 x 300 overlay at the origin: the drag range of the layer for a selection.
    function rangeFor(size) {
        return CropMath.dragRange(Qt.point(0, 0), Qt.size(400, 300), size, Qt.size(400, 300))
    }

    function test_applyRequestStopsOnTheImageEdge() {
        // 200 x 100 at 2:1, left side 5 view pixels from the image's left edge, dragged 20 further.
        const fit = (w, hh) => CropMath.fitAspectRatio(w, hh, Qt.size(2, 1), h.Left, Qt.size(200, 100), Qt.size(400, 300))
        const r = CropMath.applyRequest(240, 120, Qt.size(200, 100), Qt.point(95, 0), h.Left, rangeFor, fit)
        fuzzySize(r.size, Qt.size(205, 102.5))
        const placed = CropMath.clampPosition(r.pos, rangeFor(r.size))
        fuzzyCompare(placed.x, rangeFor(r.size).maxX, 1e-9)   // left side exactly on the image's left edge
        // The right side stays on the same image column: selection right minus layer x is unchanged.
        fuzzyCompare((200 + 205 / 2) - placed.x, (200 + 100) - 95, 1e-9)

        // Pulling further out changes nothing, narrowing works again.
        const out = CropMath.applyRequest(230, 115, r.size, placed, h.Left, rangeFor, fit)
        compare(out.size, undefined)
        const inward = CropMath.applyRequest(180, 90, r.size, placed, h.Left, rangeFor, fit)
        fuzzySize(inward.size, Qt.size(180, 90))
    }

    function test_applyRequestWithoutHandleReportsNoPosition() {
        const fit = (w, hh) => Qt.size(w, hh)
        const r = CropMath.applyRequest(0, -4, Qt.size(200, 100), Qt.point(0, 0), h.None, rangeFor, fit)
        fuzzySize(r.size, Qt.size(1, 1))
        compare(r.pos, undefined)
    }

    function test_applyRequestRefitNeverBelowOnePixel() {
        const fit = (w, hh) => Qt.size(w, -hh)
        const r = CropMath.applyRequest(260, 100, Qt.size(200, 100), Qt.point(95, 0), h.Left, rangeFor, fit)
        verify(r.size.width >= 1 && r.size.height >= 1)
    }

    // A 160 x 120 image in the 900 x 600 overlay: one image pixel is 5.625 x 5 view pixels, and a
    // selection dragged to nothing keeps that; a large image keeps one view pixel.
    function test_applyRequestKeepsOneImagePixel() {
        const minimum = CropMath.minimumSelection(overlay, Qt.size(160, 120))
        fuzzySize(minimum, Qt.size(5.625, 5))
        const fit = (w, hh) => Qt.size(w, hh)
        const r = CropMath.applyRequest(0, 2, Qt.size(200, 100), Qt.point(0, 0), h.None, rangeFor, fit, minimum)
        fuzzySize(r.size, minimum)
        const refit = CropMath.applyRequest(260, 100, Qt.size(200, 100), Qt.point(95, 0), h.Left, rangeFor,
                                            (w, hh) => Qt.size(0, 0), minimum)
        fuzzySize(refit.size, minimum)
        fuzzySize(CropMath.minimumSelection(overlay, Qt.size(6000, 4000)), Qt.size(1, 1))
        fuzzySize(CropMath.minimumSelection(overlay, Qt.size(0, 0)), Qt.size(1, 1))
    }

    function test_keptCrop_data() {
        const image = Qt.size(160, 120)
        return [
            { tag: "whole pixels kept", rect: Qt.rect(0.25, 0, 0.5, 1), full: image, want: Qt.rect(0.25, 0, 0.5, 1) },
            { tag: "below a pixel widened", rect: Qt.rect(0.5, 0.2, 0.001, 0.5), full: image,
              want: Qt.rect(0.5, 0.2, 1.5 / 160, 0.5) },
            { tag: "last column kept", rect: Qt.rect(0.9999, 0, 0.0001, 1), full: image,
              want: Qt.rect((159 + 1e-6) / 160, 0, (1 + 1e-6) / 160, 1) },
            // 1 / 49 times 49 is just below 1: the image would cut no pixel.
            { tag: "one pixel lost to float error", rect: Qt.rect(0, 0, 1 / 49, 1), full: Qt.size(49, 10),
              want: Qt.rect(0, 0, 1.5 / 49, 1) },
            { tag: "one-pixel image", rect: Qt.rect(0.3, 0, 0.2, 1), full: Qt.size(1, 1), want: Qt.rect(0, 0, 1, 1) },
            { tag: "no selection left alone", rect: Qt.rect(0, 0, 0, 0), full: image, want: Qt.rect(0, 0, 0, 0) },
            { tag: "unknown image size left alone", rect: Qt.rect(0, 0, 0.001, 1), full: Qt.size(0, 0),
              want: Qt.rect(0, 0, 0.001, 1) },
        ]
    }

    function test_keptCrop(data) {
        const kept = CropMath.keptCrop(data.rect, data.full)
        for (const key of ["x", "y", "width", "height"])
            fuzzyCompare(kept[key], data.want[key], 1e-12)
        if (data.want.width > 0 && data.full.width > 0)
            verify(Math.trunc(kept.width * data.full.width) >= 1 && Math.trunc(kept.height * data.full.height) >= 1)
    }

    // A selection ending at the right or bottom edge, or within half a pixel of it, keeps the last
    // column or row, from the first pixel whose centre it covers; the crop is the same when applied
    // again, and one that already cuts those pixels is stored as it is.
    function test_keptCropAtTheEdge_data() {
        const image = Qt.size(160, 120)
        return [
            { tag: "lower-right quarter, start just inside a pixel", rect: Qt.rect(0.500057, 0.500057, 0.499943, 0.499943),
              full: Qt.size(600, 450), want: Qt.rect(300, 225, 300, 225) },
            { tag: "square, start past a pixel's middle", rect: Qt.rect(0, 54.72 / 512, 457.28 / 512, 457.28 / 512),
              full: Qt.size(512, 512), want: Qt.rect(0, 55, 457, 457) },
            { tag: "ending at the edge", rect: Qt.rect(0.3031, 0.4071, 1 - 0.3031, 1 - 0.4071), full: image,
              want: Qt.rect(48, 49, 112, 71) },
            { tag: "ending within half a pixel", rect: Qt.rect(0.25, 0.0021, 119.6 / 160, 119.6 / 120), full: image,
              want: Qt.rect(40, 0, 120, 120) },
            { tag: "whole side from inside its first pixel", rect: Qt.rect(0.3 / 160, 0, 1 - 0.3 / 160, 1),
              full: image, want: Qt.rect(0, 0, 160, 120), stored: Qt.rect(0, 0, 1, 1) },
            { tag: "ending further inside", rect: Qt.rect(0.25, 0.0021, 0.74, 0.98), full: image,
              want: Qt.rect(40, 0, 118, 117), stored: Qt.rect(0.25, 0.0021, 0.74, 0.98) },
            { tag: "already whole pixels", rect: Qt.rect(0.5, 0.5, 0.5, 0.5), full: image,
              want: Qt.rect(80, 60, 80, 60), stored: Qt.rect(0.5, 0.5, 0.5, 0.5) },
        ]
    }

    function test_keptCropAtTheEdge(data) {
        const kept = CropMath.keptCrop(data.rect, data.full)
        const size = CropMath.croppedSize(data.full, kept)
        compare(Qt.rect(Math.trunc(kept.x * data.full.width), Math.trunc(kept.y * data.full.height), size.width, size.height),
                data.want)
        verify(kept.x + kept.width < 1 + 1e-6 && kept.y + kept.height < 1 + 1e-6)
        compare(CropMath.keptCrop(kept, data.full), kept)
        if (data.stored)
            compare(kept, data.stored)
    }

    function test_croppedSize_data() {
        const image = Qt.size(160, 120)
        return [
            { tag: "lower-right quarter", roi: Qt.rect(0.5, 0.5, 0.5, 0.5), full: Qt.size(512, 512), want: Qt.size(256, 256) },
            { tag: "lengths truncated", roi: Qt.rect(0.3, 0.3, 0.35, 0.35), full: Qt.size(10, 10), want: Qt.size(3, 3) },
            { tag: "end kept inside the image", roi: Qt.rect(0.75, 0, 0.3, 1), full: image, want: Qt.size(40, 120) },
            { tag: "whole image", roi: Qt.rect(0, 0, 1, 1), full: image, want: image },
            { tag: "no crop", roi: Qt.rect(0, 0, 0, 0), full: image, want: image },
            { tag: "no crop stored", roi: undefined, full: image, want: image },
        ]
    }

    function test_croppedSize(data) {
        compare(CropMath.croppedSize(data.full, data.roi), data.want)
    }

    function test_clampPosition() {
        compare(CropMath.clampPosition(Qt.point(50, -50), { minX: 0, maxX: 10, minY: -5, maxY: 5 }), Qt.point(10, -5))
        compare(CropMath.clampPosition(Qt.point(50, 2), { minX: 20, maxX: 10, minY: -5, maxY: 5 }), Qt.point(20, 2))
    }

    function test_originalRatio_data() {
        return [
            { tag: "6000x4000", size: Qt.size(6000, 4000), expected: Qt.size(3, 2) },
            { tag: "4032x3024", size: Qt.size(4032, 3024), expected: Qt.size(4, 3) },
            { tag: "1920x1080", size: Qt.size(1920, 1080), expected: Qt.size(16, 9) },
            { tag: "no image", size: Qt.size(0, 0), expected: Qt.size(0, 0) },
        ]
    }

    function test_originalRatio(data) {
        compare(CropMath.originalRatio(data.size), data.expected)
    }

    function test_entryIndexFor_data() {
        return [
            { tag: "own ratio first", ratio: Qt.size(3, 2), expected: 0 },
            { tag: "fixed entry", ratio: Qt.size(2, 3), expected: 6 },
            { tag: "flipped fixed entry", ratio: Qt.size(9, 16), expected: 8 },
            { tag: "flipped own ratio", ratio: Qt.size(2, 3), original: Qt.size(2, 3), expected: 0 },
            { tag: "free ratio", ratio: Qt.size(-3, -2), expected: 1 },
            { tag: "8:5 is not 16:10", ratio: Qt.size(8, 5), expected: 1 },
        ]
    }

    function test_entryIndexFor(data) {
        const entries = CropMath.ratioEntries(data.original || Qt.size(3, 2))
        compare(CropMath.entryIndexFor(entries, data.ratio), data.expected)
    }

    function test_ratioOperations() {
        compare(CropMath.flipped(Qt.size(-3, -2)), Qt.size(-2, -3))
        compare(CropMath.locked(Qt.size(-3, -2)), Qt.size(3, 2))
        compare(CropMath.unlocked(Qt.size(3, 2)), Qt.size(-3, -2))
        const entries = CropMath.ratioEntries(Qt.size(3, 2))
        compare(CropMath.ratioForEntry(entries[1], Qt.size(0, 0)), Qt.size(1, 1))
        compare(CropMath.ratioForEntry(entries[1], Qt.size(-1, -1)), Qt.size(1, 1))
        compare(CropMath.ratioForEntry(entries[1], Qt.size(-4, -3)), undefined)
        compare(CropMath.ratioForEntry(entries[8], Qt.size(-4, -3)), Qt.size(16, 9))
        compare(CropMath.ratioForEntry(undefined, Qt.size(3, 2)), undefined)
    }

    function test_typedRatio_data() {
        return [
            { tag: "width while free keeps it free", current: Qt.size(-3, -2), side: "width", value: 5, expected: Qt.size(-5, -2) },
            { tag: "height while locked", current: Qt.size(3, 2), side: "height", value: 7, expected: Qt.size(3, 7) },
            { tag: "zero is bounded", current: Qt.size(3, 2), side: "width", value: 0, expected: Qt.size(0.001, 2) },
            { tag: "above the maximum", current: Qt.size(3, 2), side: "height", value: 99999, expected: Qt.size(3, 32000) },
            { tag: "no ratio yet", current: Qt.size(0, 0), side: "width", value: 4, expected: Qt.size(4, 4) },
            { tag: "not a number keeps the ratio", current: Qt.size(-3, -2), side: "width", value: NaN, expected: Qt.size(-3, -2) },
            { tag: "infinity keeps the ratio", current: Qt.size(3, 2), side: "height", value: Infinity, expected: Qt.size(3, 2) },
        ]
    }

    function test_typedRatio(data) {
        compare(CropMath.typedRatio(data.current, data.side, data.value), data.expected)
    }
}
