.pragma library

// Output-size arithmetic of the scaling box: limits for an input size, the three ways of fixing the
// output size, and the stored size brought within the limits of a new image.

const largestScale = 6
const smallestScale = 0.5
const maxPixels = 32000
// The scale field takes one decimal: limits are cut down to it so that "Max" never shows a number
// the field would refuse.
const scaleDecimals = 1

// One side of the output: `side` pixels at `scale`, truncated to whole pixels after a nudge that
// lifts a product just below a whole number by float error (64 / 49 x 49, 4.35 x 100) back to it.
// The engine sizes its result by the same rule, so the sizes shown are the sizes written.
const sideTolerance = 1e-10

function scaledSide(side, scale) {
    return Math.trunc(side * scale * (1 + sideTolerance))
}

function floorTo(value, decimals) {
    const factor = Math.pow(10, decimals)
    return Math.floor(value * factor + 1e-9) / factor
}

// Limits for an input of W x H pixels; (-1, -1) means no image.
function limits(W, H) {
    const rawImageScale = W > 0 && H > 0 ? maxPixels / Math.max(W, H) : 1
    const maxScale = floorTo(Math.min(largestScale, rawImageScale), scaleDecimals)
    return {
        rawImageScale: rawImageScale,
        maxScale: maxScale,
        minScale: smallestScale,
        maxWidth: scaledSide(W, maxScale),
        maxHeight: scaledSide(H, maxScale),
        minWidth: scaledSide(W, smallestScale),
        minHeight: scaledSide(H, smallestScale),
    }
}

function byScale(s, W, H) {
    return { scale: s, width: scaledSide(W, s), height: scaledSide(H, s), mode: "scale" }
}

// A width equal to the one shown keeps all three values, so float error cannot skew them.
function byWidth(w, current, W, H) {
    if (w === current.width)
        return { scale: current.scale, width: current.width, height: current.height, mode: "width" }
    const s = w / W
    return { scale: s, width: Math.trunc(w), height: scaledSide(H, s), mode: "width" }
}

function byHeight(h, current, W, H) {
    if (h === current.height)
        return { scale: current.scale, width: current.width, height: current.height, mode: "height" }
    const s = h / H
    return { scale: s, width: scaledSide(W, s), height: Math.trunc(h), mode: "height" }
}

function isFiniteSize(size) {
    return [size.scale, size.width, size.height].every(Number.isFinite)
}

// The parameters stored for a size; the floors keep every request off a zero-pixel output.
function params(size, updated) {
    return {
        scale: Math.max(size.scale, 0.0001),
        width: Math.max(size.width, 1),
        height: Math.max(size.height, 1),
        mode: size.mode,
        updated: updated,
    }
}

function valueOr(map, key, fallback) {
    const value = map[key]
    return value === undefined || value === null ? fallback : value
}

// The stored "Enhance" parameters `p` brought within the limits of a W x H image: the value the
// user fixed (scale, width or height) survives, the others follow from it. A side fixed in pixels
// is kept as it is, not recomputed from the scale derived from it.
function applyLimits(p, W, H, minScale, maxScale) {
    const mode = valueOr(p, "mode", "scale")
    const width = Math.min(valueOr(p, "width", W), W * maxScale)
    const height = Math.min(valueOr(p, "height", H), H * maxScale)
    if (mode === "width" && width / W >= minScale)
        return byWidth(width, {}, W, H)
    if (mode === "height" && height / H >= minScale)
        return byHeight(height, {}, W, H)
    const scale = mode === "width" || mode === "height" ? minScale
                                                        : Math.max(minScale, Math.min(valueOr(p, "scale", 1), maxScale))
    return Object.assign(byScale(scale, W, H), { mode: mode })
}

// A crop region in fractions of the image, (0, 0, 0, 0) or (0, 0, 1, 1) meaning none.
function hasCrop(roi) {
    if (!roi)
        return false
    const width = roi.width || 0
    const height = roi.height || 0
    return width !== 0 && height !== 0 && !(width === 1 && height === 1)
}
