import QtQuick
import QtTest
import pixelorn
import "../enhancements/SharpenBlur.js" as SharpenBlur

TestCase {
    name: "SharpenBlur"

    function test_blur_type_data() {
        return [
            { tag: "motionblur model", model: "Sharpen Motionblur", params: { lensblur: 0.9 }, type: "smallblur", strength: "param2", clarity: "param1" },
            { tag: "lens", model: "Sharpen Standard", params: { lensblur: 0.6, motionblur: 0 }, type: "lensblur", strength: "lensblur", clarity: "noise" },
            { tag: "motion", model: "Sharpen Standard", params: { lensblur: 0.2, motionblur: 0.4 }, type: "motionblur", strength: "motionblur", clarity: "noise" },
            { tag: "equal amounts", model: "Sharpen Standard", params: { lensblur: 0.3, motionblur: 0.3 }, type: "motionblur", strength: "motionblur", clarity: "noise" },
            { tag: "nothing stored", model: "", params: {}, type: "motionblur", strength: "motionblur", clarity: "noise" },
        ]
    }

    function test_blur_type(data) {
        const type = SharpenBlur.blurTypeOf(data.model, data.params)
        compare(type, data.type)
        compare(SharpenBlur.strengthKey(type), data.strength)
        compare(SharpenBlur.clarityKey(type), data.clarity)
    }

    function test_suggested_data() {
        return [
            { tag: "off", auto: { enabled: false, model: "Sharpen Motionblur" }, type: "" },
            { tag: "missing", auto: undefined, type: "" },
            { tag: "motionblur model", auto: { enabled: true, model: "Sharpen Motionblur", params: {} }, type: "smallblur" },
            { tag: "amount missing", auto: { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.5 } }, type: "" },
            { tag: "lens", auto: { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.5, motionblur: 0.1 } }, type: "lensblur" },
            { tag: "motion", auto: { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.1, motionblur: 0.5 } }, type: "motionblur" },
        ]
    }

    function test_suggested(data) {
        compare(SharpenBlur.suggestedBlurType(data.auto), data.type)
    }

    function test_change_data() {
        const lens = { lensblur: 0.6, motionblur: 0 }
        const auto = { param2: 0.7, lensblur: 0.3, motionblur: 0.1 }
        return [
            { tag: "lens to motion", type: "motionblur", model: "Sharpen Standard", params: lens, s: 0.6,
              want: { model: "Sharpen Standard", lensblur: 0, motionblur: 0.6, param2: 0.7 } },
            { tag: "lens to standard", type: "smallblur", model: "Sharpen Standard", params: lens, s: 0.6,
              want: { model: "Sharpen Motionblur", param2: 0.6, lensblur: 0.3, motionblur: 0.1 } },
            { tag: "already lens", type: "lensblur", model: "Sharpen Standard", params: lens, s: 0.6, want: null },
            { tag: "already standard", type: "smallblur", model: "Sharpen Motionblur", params: {}, s: 0.6, want: null },
            { tag: "both amounts set", type: "lensblur", model: "Sharpen Standard", params: { lensblur: 0.4, motionblur: 0.2 }, s: 0.4,
              want: { model: "Sharpen Standard", lensblur: 0.4, motionblur: 0, param2: 0.7 } },
        ]
    }

    function test_change(data) {
        const auto = { param2: 0.7, lensblur: 0.3, motionblur: 0.1 }
        compare(SharpenBlur.changeTo(data.type, data.model, data.params, auto, data.s), data.want)
    }

    function test_change_keeps_missing_autopilot_values_out() {
        compare(SharpenBlur.changeTo("smallblur", "Sharpen Standard", {}, {}, 0.5),
                { model: "Sharpen Motionblur", param2: 0.5 })
    }
}
