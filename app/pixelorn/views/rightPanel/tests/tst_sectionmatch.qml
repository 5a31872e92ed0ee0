import QtQuick
import QtTest
import pixelorn
import "../SectionMatch.js" as SectionMatch

TestCase {
    name: "SectionMatch"

    function section(enabled, model, params) {
        return { category: "Denoise", enabled: enabled, model: model, params: params }
    }

    function test_matches_data() {
        return [
            { tag: "within the tolerance", value: section(true, "Low Light", { param1: 0.5 }),
              auto: section(true, "Low Light", { param1: 0.505 }), match: true },
            { tag: "one slider step", value: section(true, "Low Light", { param1: 0.51 }),
              auto: section(true, "Low Light", { param1: 0.5 }), match: true },
            { tag: "just past one step", value: section(true, "Low Light", { param1: 0.5102 }),
              auto: section(true, "Low Light", { param1: 0.5 }), match: false },
            { tag: "two steps", value: section(true, "Low Light", { param1: 0.5 }),
              auto: section(true, "Low Light", { param1: 0.52 }), match: false },
            { tag: "other model", value: section(true, "Severe Noise", { param1: 0.5 }),
              auto: section(true, "Low Light", { param1: 0.5 }), match: false },
            { tag: "switched off by the user", value: section(false, "Low Light", { param1: 0.5 }),
              auto: section(true, "Low Light", { param1: 0.5 }), match: false },
            { tag: "both off, other models", value: section(false, "Severe Noise", { param1: 0.9 }),
              auto: section(false, "Low Light", { param1: 0.1 }), match: true },
            { tag: "extra current key", value: section(true, "Low Light", { param1: 0.5, param2: 0.3 }),
              auto: section(true, "Low Light", { param1: 0.5 }), match: true },
            { tag: "missing Autopilot key", value: section(true, "Low Light", { param1: 0.5 }),
              auto: section(true, "Low Light", { param1: 0.5, param2: 0.3 }), match: false },
            { tag: "more faces selected", value: section(true, "", { selectedFaces: [0, 1, 2] }),
              auto: section(true, "", { selectedFaces: [0, 1] }), match: true },
            { tag: "fewer faces selected", value: section(true, "", { selectedFaces: [0] }),
              auto: section(true, "", { selectedFaces: [0, 1] }), match: false },
            { tag: "other face selected", value: section(true, "", { selectedFaces: [1, 0] }),
              auto: section(true, "", { selectedFaces: [0, 1] }), match: false },
            { tag: "both missing", value: undefined, auto: undefined, match: true },
            { tag: "only Autopilot holds it", value: undefined, auto: section(false, "", {}), match: false },
            { tag: "only the user holds it", value: section(true, "", {}), auto: undefined, match: false },
            { tag: "null", value: null, auto: section(true, "", {}), match: false },
            { tag: "text against map", value: "Low Light", auto: section(true, "", {}), match: false },
        ]
    }

    function test_matches(data) {
        compare(SectionMatch.matchesAuto(data.value, data.auto), data.match)
    }
}
