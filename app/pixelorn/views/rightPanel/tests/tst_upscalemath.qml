import QtQuick
import QtTest
import pixelorn
import "../enhancements/UpscaleMath.js" as UpscaleMath

TestCase {
    name: "UpscaleMath"

    function test_limits_data() {
        return [
            { tag: "4000x3000", w: 4000, h: 3000, raw: 8, max: 6, maxW: 24000, maxH: 18000, minW: 2000, minH: 1500 },
            { tag: "8000x6000", w: 8000, h: 6000, raw: 4, max: 4, maxW: 32000, maxH: 24000, minW: 4000, minH: 3000 },
            { tag: "20000x10000", w: 20000, h: 10000, raw: 1.6, max: 1.6, maxW: 32000, maxH: 16000, minW: 10000, minH: 5000 },
            // 32000 / 7000 = 4.571...: the one-decimal field would refuse 4.6, so the limit is 4.5.
            { tag: "7000x5000 cut to one decimal", w: 7000, h: 5000, raw: 32000 / 7000, max: 4.5, maxW: 31500, maxH: 22500, minW: 3500, minH: 2500 },
            { tag: "no image", w: -1, h: -1, raw: 1, max: 1, maxW: -1, maxH: -1, minW: 0, minH: 0 },
        ]
    }

    function test_limits(data) {
        const limits = UpscaleMath.limits(data.w, data.h)
        compare(limits.rawImageScale, data.raw)
        compare(limits.maxScale, data.max)
        compare(limits.minScale, 0.5)
        compare(limits.maxWidth, data.maxW)
        compare(limits.maxHeight, data.maxH)
        compare(limits.minWidth, data.minW)
        compare(limits.minHeight, data.minH)
    }

    function test_fixing_the_size() {
        compare(UpscaleMath.byScale(1.5, 4001, 3001), { scale: 1.5, width: 6001, height: 4501, mode: "scale" })
        compare(UpscaleMath.byWidth(5001, { scale: 1, width: 4000, height: 3000 }, 4000, 3000),
                { scale: 1.25025, width: 5001, height: 3750, mode: "width" })
        compare(UpscaleMath.byHeight(1500, { scale: 1, width: 4000, height: 3000 }, 4000, 3000),
                { scale: 0.5, width: 2000, height: 1500, mode: "height" })
        // The width already shown keeps the other values as they are.
        const current = { scale: 1.3333, width: 4000, height: 2999 }
        compare(UpscaleMath.byWidth(4000, current, 3000, 2250), { scale: 1.3333, width: 4000, height: 2999, mode: "width" })
    }

    // Output sizes where truncating and rounding differ; the engine writes these same sizes.
    function test_output_size_data() {
        return [
            { tag: "halves cut down", w: 7, h: 5, fix: "scale", value: 1.5, want: Qt.size(10, 7) },
            // 100 x 1.15 and 100 x 4.35 are just below 115 and 435 in floating point.
            { tag: "product just below whole", w: 100, h: 20, fix: "scale", value: 1.15, want: Qt.size(115, 23) },
            { tag: "typed scale", w: 100, h: 100, fix: "scale", value: 4.35, want: Qt.size(435, 435) },
            { tag: "square by width", w: 49, h: 49, fix: "width", value: 64, want: Qt.size(64, 64) },
            { tag: "by width cut down", w: 333, h: 217, fix: "width", value: 500, want: Qt.size(500, 325) },
            { tag: "shrinking", w: 9, h: 5, fix: "scale", value: 0.75, want: Qt.size(6, 3) },
            { tag: "fixed width", w: 21, h: 10, fix: "width", value: 59, want: Qt.size(59, 28) },
            { tag: "fixed height", w: 7, h: 22, fix: "height", value: 60, want: Qt.size(19, 60) },
        ]
    }

    function test_output_size(data) {
        const current = { scale: 1, width: data.w, height: data.h }
        const size = data.fix === "scale" ? UpscaleMath.byScale(data.value, data.w, data.h)
                   : data.fix === "width" ? UpscaleMath.byWidth(data.value, current, data.w, data.h)
                   : UpscaleMath.byHeight(data.value, current, data.w, data.h)
        compare(Qt.size(size.width, size.height), data.want)
        // Brought within the limits of the same image, the size stays.
        const limits = UpscaleMath.limits(data.w, data.h)
        const kept = UpscaleMath.applyLimits(size, data.w, data.h, limits.minScale, limits.maxScale)
        compare(Qt.size(kept.width, kept.height), data.want)
    }

    function test_params_floor_at_one_pixel() {
        compare(UpscaleMath.params({ scale: 0, width: 0, height: 0, mode: "scale" }, true),
                { scale: 0.0001, width: 1, height: 1, mode: "scale", updated: true })
    }

    function test_apply_limits_data() {
        return [
            { tag: "scale 3 on 16000x12000", p: { scale: 3, mode: "scale" }, w: 16000, h: 12000,
              want: { scale: 2, width: 32000, height: 24000, mode: "scale" } },
            { tag: "width 8000 on 2000x1000", p: { width: 8000, mode: "width" }, w: 2000, h: 1000,
              want: { scale: 4, width: 8000, height: 4000, mode: "width" } },
            { tag: "width 8000 on 20000x10000", p: { width: 8000, mode: "width" }, w: 20000, h: 10000,
              want: { scale: 0.5, width: 10000, height: 5000, mode: "width" } },
            { tag: "height kept on a new image", p: { height: 3000, mode: "height" }, w: 4000, h: 2000,
              want: { scale: 1.5, width: 6000, height: 3000, mode: "height" } },
            { tag: "nothing stored", p: {}, w: 4000, h: 3000,
              want: { scale: 1, width: 4000, height: 3000, mode: "scale" } },
            { tag: "scale below the least", p: { scale: 0.1, mode: "scale" }, w: 4000, h: 3000,
              want: { scale: 0.5, width: 2000, height: 1500, mode: "scale" } },
        ]
    }

    function test_apply_limits(data) {
        const limits = UpscaleMath.limits(data.w, data.h)
        compare(UpscaleMath.applyLimits(data.p, data.w, data.h, limits.minScale, limits.maxScale), data.want)
    }

    function test_crop_data() {
        return [
            { tag: "absent", roi: undefined, crop: false },
            { tag: "empty", roi: Qt.rect(0, 0, 0, 0), crop: false },
            { tag: "whole image", roi: Qt.rect(0, 0, 1, 1), crop: false },
            { tag: "half", roi: Qt.rect(0, 0, 0.5, 1), crop: true },
        ]
    }

    function test_crop(data) {
        compare(UpscaleMath.hasCrop(data.roi), data.crop)
    }
}
