.pragma library
.import "../../utils/AutopilotMatch.js" as AutopilotMatch

// What the open-file tooltip shows of one image's controls map: the upscaling text and one row per
// enabled enhancement, each value flagged when it still equals Autopilot's choice.

const categories = ["Face Recovery", "Denoise", "RAW", "Sharpen", "Enhance"]

function entry(map, category) {
    return map && map[category] ? map[category] : {}
}

function param(params, key) {
    const value = params ? Number(params[key]) : 0
    return isFinite(value) ? value : 0
}

function percent(value) {
    return Math.round(value * 100) + "%"
}

function someFilterEnabled(controls) {
    for (const key in controls || {}) {
        const value = controls[key]
        if (value && typeof value === "object" && value.enabled === true)
            return true
    }
    return false
}

// The Enhance "scale" rounded to two decimals, 0 when absent.
function upscaleFactor(controls) {
    return Math.round(param(entry(controls, "Enhance").params, "scale") * 100) / 100
}

function upscalingShown(controls) {
    const params = entry(controls, "Enhance").params || {}
    return upscaleFactor(controls) !== 1 && !!params.mode
}

// "Upscale by 2x", "Upscale to 4000px width": the text before the value stays plain and the value
// is coloured by `white` (the theme's escaping colour function).
function upscalingText(controls, pending, white) {
    const params = entry(controls, "Enhance").params || {}
    switch (params.mode) {
    case "scale":
        return "Upscale by " + white(pending ? "scale" : upscaleFactor(controls) + "x")
    case "width":
        return pending ? "Upscale by " + white("width") : "Upscale to " + white(params.width + "px width")
    case "height":
        return pending ? "Upscale by " + white("height") : "Upscale to " + white(params.height + "px height")
    default:
        return "Upscale "
    }
}

function modelMatches(autoSettings, controls, category) {
    const autoEntry = entry(autoSettings, category)
    return autoEntry.enabled === true && autoEntry.model === entry(controls, category).model
}

function paramMatches(autoSettings, controls, category, key) {
    const autoEntry = entry(autoSettings, category)
    if (autoEntry.enabled !== true || !autoEntry.params)
        return false
    return AutopilotMatch.matchesAuto(param(entry(controls, category).params, key),
                                      Number(autoEntry.params[key]))
}

function modelName(category, current) {
    const model = current.model
    switch (category) {
    case "Denoise":
        return model === "Low Light" ? "Normal" : "Strong"
    case "RAW":
        return model === "Linear RAW" ? "Linear" : model === "RAW" ? "Normal" : "Strong"
    case "Sharpen":
        if (model === "Sharpen Motionblur")
            return "Standard"
        return param(current.params, "lensblur") > param(current.params, "motionblur") ? "Lens Blur" : "Motion Blur"
    case "Enhance":
        return model === "CGI" ? "Graphics" : model ? String(model) : "Unknown"
    default:
        return String(model || "")
    }
}

function strengthKeys(category, name) {
    switch (category) {
    case "Face Recovery":
        return ["param1"]
    case "Denoise":
        return ["param1", "param2"]
    case "RAW":
        return name === "Strong" ? ["param1_strong", "param2_strong"] : ["param1", "param2"]
    case "Sharpen":
        return [name === "Standard" ? "param2" : name === "Lens Blur" ? "lensblur" : "motionblur",
                name === "Standard" ? "param1" : "noise"]
    default:
        return []
    }
}

// The items of one row: {text, auto, separator}. Face Recovery shows its strength only; Enhance its
// model only; the others the model name and two strengths, separated by "•".
function rowItems(controls, autoSettings, category) {
    const current = entry(controls, category)
    const modelAuto = modelMatches(autoSettings, controls, category)
    const items = []
    const name = modelName(category, current)
    if (category !== "Face Recovery")
        items.push({ text: name, auto: modelAuto, separator: false })
    for (const key of strengthKeys(category, name)) {
        if (items.length > 0)
            items.push({ text: "•", auto: false, separator: true })
        const keyAuto = paramMatches(autoSettings, controls, category, key)
        items.push({ text: percent(param(current.params, key)),
                     auto: category === "Face Recovery" ? keyAuto : modelAuto && keyAuto, separator: false })
    }
    return items
}

// The rows of every enabled category, in display order.
function rows(controls) {
    const autoSettings = controls && controls.autoPilotSettings ? controls.autoPilotSettings : {}
    return categories.filter(category => entry(controls, category).enabled === true).map(category => ({
        title: category,
        titleAuto: entry(autoSettings, category).enabled === true,
        items: rowItems(controls, autoSettings, category)
    }))
}
