import QtQuick
import QtTest
import pixelorn

TestCase {
    name: "OpenFileSummary"

    function white(text) { return "[" + text + "]" }

    function texts(row) { return row.items.map(item => item.text) }

    function flags(row) { return row.items.filter(item => !item.separator).map(item => item.auto) }

    function test_upscaling_data() {
        return [
            { tag: "scale rounded", enhance: { mode: "scale", scale: 1.999 }, shown: true, text: "Upscale by [2x]" },
            { tag: "scale half", enhance: { mode: "scale", scale: 1.5 }, shown: true, text: "Upscale by [1.5x]" },
            { tag: "scale one", enhance: { mode: "scale", scale: 1 }, shown: false },
            { tag: "no mode", enhance: { mode: "", scale: 2 }, shown: false },
            { tag: "width", enhance: { mode: "width", scale: 2, width: 8000 }, shown: true, text: "Upscale to [8000px width]" },
            { tag: "height", enhance: { mode: "height", scale: 2, height: 6000 }, shown: true, text: "Upscale to [6000px height]" },
            { tag: "pending scale", enhance: { mode: "scale", scale: 3 }, pending: true, shown: true, text: "Upscale by [scale]" },
            { tag: "pending width", enhance: { mode: "width", scale: 3, width: 10 }, pending: true, shown: true, text: "Upscale by [width]" },
        ]
    }

    function test_upscaling(data) {
        // The Enhance category's own "enabled" is not consulted.
        const controls = { "Enhance": { enabled: false, model: "Standard", params: data.enhance } }
        compare(OpenFileSummary.upscalingShown(controls), data.shown)
        if (data.shown)
            compare(OpenFileSummary.upscalingText(controls, !!data.pending, white), data.text)
    }

    function test_rows_data() {
        const auto = {
            "Denoise": { enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } },
            "Sharpen": { enabled: true, model: "Sharpen Standard", params: { lensblur: 0.4, motionblur: 0.2, noise: 0.1 } },
            "RAW": { enabled: true, model: "RAW Strong", params: { param1_strong: 0.5, param2_strong: 0.6, param1: 0, param2: 0 } },
            "Face Recovery": { enabled: true, model: "", params: { param1: 0.8 } },
            "Enhance": { enabled: false, model: "CGI", params: {} },
        }
        return [
            { tag: "denoise on autopilot", category: "Denoise", entry: auto["Denoise"], auto: auto,
              texts: ["Normal", "•", "40%", "•", "30%"], flags: [true, true, true] },
            { tag: "denoise within tolerance", category: "Denoise", auto: auto,
              entry: { enabled: true, model: "Low Light", params: { param1: 0.41, param2: 0.3 } },
              texts: ["Normal", "•", "41%", "•", "30%"], flags: [true, true, true] },
            { tag: "denoise strength moved", category: "Denoise", auto: auto,
              entry: { enabled: true, model: "Low Light", params: { param1: 0.45, param2: 0.3 } },
              texts: ["Normal", "•", "45%", "•", "30%"], flags: [true, false, true] },
            { tag: "denoise other model", category: "Denoise", auto: auto,
              entry: { enabled: true, model: "Severe Noise", params: { param1: 0.4, param2: 0.3 } },
              texts: ["Strong", "•", "40%", "•", "30%"], flags: [false, false, false] },
            { tag: "sharpen lens blur", category: "Sharpen", auto: auto, entry: auto["Sharpen"],
              texts: ["Lens Blur", "•", "40%", "•", "10%"], flags: [true, true, true] },
            { tag: "sharpen motion blur, missing lens blur", category: "Sharpen", auto: {},
              entry: { enabled: true, model: "Sharpen Standard", params: { motionblur: 0.3, noise: 0.2 } },
              texts: ["Motion Blur", "•", "30%", "•", "20%"], flags: [false, false, false] },
            { tag: "sharpen standard", category: "Sharpen", auto: {},
              entry: { enabled: true, model: "Sharpen Motionblur", params: { param1: 0.1, param2: 0.9 } },
              texts: ["Standard", "•", "90%", "•", "10%"], flags: [false, false, false] },
            { tag: "raw strong keys", category: "RAW", auto: auto, entry: auto["RAW"],
              texts: ["Strong", "•", "50%", "•", "60%"], flags: [true, true, true] },
            { tag: "raw linear", category: "RAW", auto: auto,
              entry: { enabled: true, model: "Linear RAW", params: { param1: 0.2, param2: 0.3 } },
              texts: ["Linear", "•", "20%", "•", "30%"], flags: [false, false, false] },
            { tag: "raw normal", category: "RAW", auto: {},
              entry: { enabled: true, model: "RAW", params: { param1: 0.2, param2: 0.3 } },
              texts: ["Normal", "•", "20%", "•", "30%"], flags: [false, false, false] },
            { tag: "face strength only", category: "Face Recovery", auto: auto, entry: auto["Face Recovery"],
              texts: ["80%"], flags: [true] },
            { tag: "enhance graphics, autopilot entry off", category: "Enhance", auto: auto,
              entry: { enabled: true, model: "CGI", params: {} }, texts: ["Graphics"], flags: [false] },
            { tag: "enhance without model", category: "Enhance", auto: {},
              entry: { enabled: true, params: {} }, texts: ["Unknown"], flags: [false] },
        ]
    }

    function test_rows(data) {
        const controls = { autoPilotSettings: data.auto }
        controls[data.category] = data.entry
        const rows = OpenFileSummary.rows(controls)
        compare(rows.length, 1)
        compare(rows[0].title, data.category)
        compare(texts(rows[0]), data.texts)
        compare(flags(rows[0]), data.flags)
    }

    function test_rows_follow_the_enabled_categories_in_order() {
        const on = { enabled: true, model: "x", params: {} }
        const controls = { "Enhance": on, "Sharpen": { enabled: false }, "RAW": on, "Face Recovery": on,
                           autoPilotSettings: { "Face Recovery": { enabled: true } } }
        const rows = OpenFileSummary.rows(controls)
        compare(rows.map(row => row.title), ["Face Recovery", "RAW", "Enhance"])
        compare(rows.map(row => row.titleAuto), [true, false, false])
        verify(OpenFileSummary.someFilterEnabled(controls))
        verify(!OpenFileSummary.someFilterEnabled({ "RAW": { enabled: false }, autoPilotSettings: { x: { enabled: true } } }))
        compare(OpenFileSummary.rows({}).length, 0)
    }
}
