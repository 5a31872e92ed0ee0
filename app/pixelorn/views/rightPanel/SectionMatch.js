.pragma library
.import "../../utils/AutopilotMatch.js" as AutopilotMatch

// Whether a section's settings (a category entry of the current controls) still equal the entry
// Autopilot chose. Numbers match within Autopilot's one tolerance; two switched-off entries match
// whatever their models; keys and list entries that only the current side has are not compared.
function matchesAuto(value, autoValue) {
    if (value === autoValue)
        return true
    if (typeof value === "number" && typeof autoValue === "number")
        return AutopilotMatch.matchesAuto(value, autoValue)
    if (!isContainer(value) || !isContainer(autoValue))
        return false
    if (value.enabled === false && autoValue.enabled === false)
        return true
    for (const key in autoValue) {
        if (!(key in value) || !matchesAuto(value[key], autoValue[key]))
            return false
    }
    return true
}

function isContainer(value) {
    return value !== null && typeof value === "object"
}
