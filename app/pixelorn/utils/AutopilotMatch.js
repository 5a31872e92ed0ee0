.pragma library

// Whether a setting still holds the value that Autopilot chose. Numbers match within `tolerance`, so
// values that went through a slider or a text field (one step of 0.01, rounding, float noise) still
// count as Autopilot's; every other value (booleans, texts, lists of choices) must be strictly
// equal. No Autopilot value (null, undefined, NaN, an infinity) matches nothing.
const tolerance = 0.01 + 1e-9

function matchesAuto(value, autoValue) {
    if (autoValue === null || autoValue === undefined)
        return false
    if (typeof value === "number" && typeof autoValue === "number") {
        if (!isFinite(value) || !isFinite(autoValue))
            return false
        return Math.abs(value - autoValue) <= tolerance
    }
    return value === autoValue
}
