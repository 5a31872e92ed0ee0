import QtQuick
import QtTest
import pixelorn

TestCase {
    name: "AutopilotMatch"

    function test_matches_data() {
        return [
            { tag: "equal", value: 50, auto: 50, match: true },
            { tag: "one slider step of 0.01", value: 0.51, auto: 0.5, match: true },
            { tag: "one step below", value: 0.49, auto: 0.5, match: true },
            { tag: "float noise", value: 0.1 + 0.2, auto: 0.3, match: true },
            { tag: "just over the tolerance", value: 0.5 + 0.0101, auto: 0.5, match: false },
            { tag: "two steps", value: 0.52, auto: 0.5, match: false },
            { tag: "one whole step", value: 51, auto: 50, match: false },
            { tag: "rounded text box value", value: 50, auto: 50.004, match: true },
            { tag: "no value", value: 0, auto: null, match: false },
            { tag: "undefined", value: 0, auto: undefined, match: false },
            { tag: "minus infinity", value: -Infinity, auto: -Infinity, match: false },
            { tag: "NaN", value: NaN, auto: NaN, match: false },
            { tag: "booleans equal", value: true, auto: true, match: true },
            { tag: "booleans differ", value: false, auto: true, match: false },
            { tag: "false is not null", value: false, auto: null, match: false },
            { tag: "texts equal", value: "Low Light", auto: "Low Light", match: true },
            { tag: "texts differ in case", value: "low light", auto: "Low Light", match: false },
            { tag: "number and its text", value: 2, auto: "2", match: false },
        ]
    }

    function test_matches(data) {
        compare(AutopilotMatch.matchesAuto(data.value, data.auto), data.match)
    }

    function test_tolerance() {
        verify(AutopilotMatch.tolerance > 0.01 && AutopilotMatch.tolerance < 0.0101)
    }
}
