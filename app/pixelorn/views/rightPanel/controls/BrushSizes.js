.pragma library

// Brush sizes of the subject brush.
//
// The basic brush's size runs from 0.5 to 100 and maps to a diameter in image pixels. With L the
// longest image edge and R = L / 32, the radius grows from 0.5 pixel at size 0.5 to R at size 50,
// and from R to 4R at size 100. Both halves meet at 50, so the mapping inverts exactly on either side.
// The engine and the mask overlay paint a stroke by the same rule (pixkit/subjectbrush.h).

const minSize = 0.5
const midSize = 50
const maxSize = 100

// AI brush sizes: the value is the superpixel scale; a smaller number is a larger brush.
const aiSizes = [
    { text: "Tiny", value: "1" },
    { text: "Small", value: "0.5" },
    { text: "Medium", value: "0.25" },
    { text: "Large", value: "0.125" },
]
const defaultAiSize = 0.25
const defaultBasicSize = 50

function longestEdge(size) {
    if (!size)
        return -1
    return Math.max(size.width, size.height)
}

function _lowRadius(longest) {
    return Math.min(0.5, longest / 32)
}

function brushToPixelSize(size, longest) {
    if (!(longest > 0))
        return 0
    const unit = longest / 32
    let radius
    if (size >= midSize) {
        radius = unit * (1 + 3 * (size - midSize) / midSize)
    } else {
        const low = _lowRadius(longest)
        radius = low + (unit - low) * (size - minSize) / (midSize - minSize)
    }
    return 2 * radius
}

function pixelToBrushSize(diameter, longest) {
    if (!(longest > 0))
        return 0
    const unit = longest / 32
    const radius = diameter / 2
    if (radius >= unit)
        return midSize * (1 + (radius / unit - 1) / 3)
    const low = _lowRadius(longest)
    if (unit <= low)
        return minSize
    return minSize + (midSize - minSize) * (radius - low) / (unit - low)
}

// The next diameter on the step grid: hundreds above 300 pixels, tens from 100 to 300, fives from
// 10 to 100, twos below 10. Null when the diameter cannot move that way.
function steppedDiameter(diameter, increase) {
    const c = Math.round(diameter * 1e6) / 1e6
    if (increase) {
        if (c >= 300) return Math.ceil((c + 50) / 100) * 100
        if (c >= 100) return Math.ceil((c + 5) / 10) * 10
        if (c >= 10) return Math.ceil((c + 2.5) / 5) * 5
        if (c >= 1) return c + 2
        return null
    }
    if (c > 300) return Math.floor((c - 50) / 100) * 100
    if (c > 100) return Math.floor((c - 5) / 10) * 10
    if (c > 10) return Math.floor((c - 2.5) / 5) * 5
    if (c > 1) return c - 2
    return null
}

// The basic size one step up or down, or the size unchanged when no step applies.
function steppedBasicSize(size, longest, increase) {
    if (!(longest > 0))
        return size
    const target = steppedDiameter(brushToPixelSize(size, longest), increase)
    if (target === null)
        return size
    return Math.min(maxSize, Math.max(minSize, pixelToBrushSize(target, longest)))
}

// The AI size one entry towards "Large" (increase) or "Tiny", or unchanged at either end.
function steppedAiSize(size, increase) {
    const index = aiSizes.findIndex(entry => Number(entry.value) === size)
    if (index < 0)
        return size
    const next = index + (increase ? 1 : -1)
    if (next < 0 || next >= aiSizes.length)
        return size
    return Number(aiSizes[next].value)
}

// Mask controller modes: "add" or "sub", behind "basic-" for the basic brush.
const basicPrefix = "basic-"

function isBasic(mode) {
    return String(mode).startsWith(basicPrefix)
}

function isAdding(mode) {
    return String(mode).indexOf("add") >= 0
}

function modeFor(basic, adding) {
    return (basic ? basicPrefix : "") + (adding ? "add" : "sub")
}
