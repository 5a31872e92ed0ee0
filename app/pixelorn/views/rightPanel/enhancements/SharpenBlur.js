.pragma library

// The Sharpen category has two models; the blur type the section shows follows from the model and
// the two blur amounts, and decides which parameters the two sliders read and write.

const models = {
    smallblur: "Sharpen Motionblur",
    standard: "Sharpen Standard",
}

function amount(params, key) {
    const value = params ? params[key] : undefined
    return typeof value === "number" ? value : 0
}

// Blur type of a stored Sharpen state.
function blurTypeOf(model, params) {
    if (model === models.smallblur)
        return "smallblur"
    return amount(params, "lensblur") > amount(params, "motionblur") ? "lensblur" : "motionblur"
}

function strengthKey(blurType) {
    return blurType === "smallblur" ? "param2" : blurType
}

function clarityKey(blurType) {
    return blurType === "smallblur" ? "param1" : "noise"
}

// The blur type Autopilot suggests, or "" for none.
function suggestedBlurType(autoEntry) {
    if (!autoEntry || autoEntry.enabled !== true)
        return ""
    if (autoEntry.model === models.smallblur)
        return "smallblur"
    const params = autoEntry.params || {}
    if (typeof params.lensblur !== "number" || typeof params.motionblur !== "number")
        return ""
    return params.lensblur > params.motionblur ? "lensblur" : "motionblur"
}

// The parameters to store when the shown blur type becomes `blurType` with strength `strength`,
// or null when the stored state already is of that type.
function changeTo(blurType, model, params, autoParams, strength) {
    const ap = autoParams || {}
    if (blurType === "smallblur") {
        if (model === models.smallblur)
            return null
        return withoutMissing({ model: models.smallblur, param2: strength, lensblur: ap.lensblur,
                                motionblur: ap.motionblur })
    }
    const other = blurType === "lensblur" ? "motionblur" : "lensblur"
    if (model === models.standard && amount(params, other) === 0)
        return null
    return withoutMissing({
        model: models.standard,
        lensblur: blurType === "lensblur" ? strength : 0,
        motionblur: blurType === "motionblur" ? strength : 0,
        param2: ap.param2,
    })
}

// Autopilot values it does not hold are left as they are rather than stored as nothing.
function withoutMissing(map) {
    const result = {}
    for (const key in map) {
        if (map[key] !== undefined && map[key] !== null)
            result[key] = map[key]
    }
    return result
}
