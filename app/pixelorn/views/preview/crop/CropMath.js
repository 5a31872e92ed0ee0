.pragma library

// Rules of the crop tool, kept free of items so that they can be tested on their own.
// Sizes are in view pixels unless named otherwise; a ratio is a size, width to height: both
// components positive is locked, negative is free (the negated proportions of the selection),
// (0, 0) is none yet.

const Handle = { None: 0, Left: 1, Right: 2, Top: 4, Bottom: 8 }

// Two positions closer than this touch (view pixels).
const edgeTolerance = 0.001

function isLocked(ratio) {
    return ratio.width > 0 && ratio.height > 0
}

// The ratio as a fit uses it: a ratio whose components differ in sign counts by its proportions.
function fitRatio(ratio) {
    if (ratio.width * ratio.height < 0)
        return { width: -Math.abs(ratio.width), height: -Math.abs(ratio.height) }
    return { width: ratio.width, height: ratio.height }
}

// Fits width x height to `ratio` inside `bounds` (the overlay). Width-driven when a left or right
// side is held, or with no side held when width / rw < height / rh; otherwise height-driven. The
// driving side is bounded by the overlay too, so the result never exceeds it. Returns a size, or
// undefined when there is no ratio or no selection yet.
function fitAspectRatio(width, height, ratio, lockedSides, selection, bounds) {
    const r = fitRatio(ratio)
    if (r.width === 0 || r.height === 0 || selection.width === 0 || selection.height === 0)
        return undefined
    const widthDriven = (lockedSides & (Handle.Left | Handle.Right)) !== 0
                        || (lockedSides === Handle.None && width / r.width < height / r.height)
    if (widthDriven) {
        const w = Math.min(width, bounds.width)
        const h = w * r.height / r.width
        return h > bounds.height ? Qt.size(bounds.height * r.width / r.height, bounds.height) : Qt.size(w, h)
    }
    const h = Math.min(height, bounds.height)
    const w = h * r.width / r.height
    return w > bounds.width ? Qt.size(bounds.width, bounds.width * r.height / r.width) : Qt.size(w, h)
}

// The size requested by dragging `handle` to `p` (overlay coordinates) of the selection `rect`
// (same coordinates): each held side lands under the pointer and the opposite side stays. Edges
// keep the other axis and are bounded to 1..bounds; corners set both, unbounded.
function requestedSize(handle, p, rect, bounds) {
    let width = rect.width
    let height = rect.height
    if (handle & Handle.Left)
        width = rect.x + rect.width - p.x
    else if (handle & Handle.Right)
        width = p.x - rect.x
    if (handle & Handle.Top)
        height = rect.y + rect.height - p.y
    else if (handle & Handle.Bottom)
        height = p.y - rect.y
    const corner = (handle & (Handle.Left | Handle.Right)) && (handle & (Handle.Top | Handle.Bottom))
    if (!corner) {
        width = Math.min(bounds.width, Math.max(1, width))
        height = Math.min(bounds.height, Math.max(1, height))
    }
    return Qt.size(width, height)
}

// The size the handles ask the overlay for: fitted when locked (undefined when it cannot be),
// bounded to the overlay when free.
function boundedRequest(width, height, ratio, lockedSides, selection, bounds) {
    if (isLocked(ratio))
        return fitAspectRatio(width, height, ratio, lockedSides, selection, bounds)
    return Qt.size(Math.max(0, Math.min(width, bounds.width)), Math.max(0, Math.min(height, bounds.height)))
}

// The free ratio stored after a resize: the negated selection size.
function freeRatio(selection) {
    return Qt.size(-selection.width, -selection.height)
}

// The refit when the ratio changes: a transposed ratio turns the selection, a locked one fits it.
// Returns { size, remember }: size is undefined when nothing is to be resized; remember is false
// when the fit failed, so the previous ratio is kept.
function ratioUpdate(prevRatio, ratio, lockedSides, selection, bounds) {
    if (prevRatio.width === ratio.height && prevRatio.height === ratio.width) {
        const turned = fitAspectRatio(Math.min(selection.height, bounds.width), Math.min(selection.width, bounds.height),
                                      ratio, lockedSides, selection, bounds)
        return { size: turned, remember: turned !== undefined }
    }
    if (isLocked(ratio)) {
        const fitted = fitAspectRatio(selection.width, selection.height, ratio, lockedSides, selection, bounds)
        return { size: fitted, remember: fitted !== undefined }
    }
    return { size: undefined, remember: true }
}

// The range of the image layer's position (view coordinates) in which a centred selection of
// size `selection` stays on an image of `content` size, for an overlay at `overlayPos` of `bounds`.
function dragRange(overlayPos, bounds, selection, content) {
    const x = overlayPos.x + (selection.width - bounds.width) / 2
    const y = overlayPos.y + (selection.height - bounds.height) / 2
    return {
        minX: x, minY: y,
        maxX: x + 2 * bounds.width - selection.width - content.width,
        maxY: y + 2 * bounds.height - selection.height - content.height,
    }
}

// Clamps a position into a range; an empty range gives its minimum.
function clampPosition(p, range) {
    return Qt.point(range.maxX < range.minX ? range.minX : Math.max(range.minX, Math.min(range.maxX, p.x)),
                    range.maxY < range.minY ? range.minY : Math.max(range.minY, Math.min(range.maxY, p.y)))
}

// The smallest selection of an overlay of `bounds` showing an image of `fullSize` pixels: one view
// pixel, and at least one pixel of the image on each axis, so that a crop never comes out empty.
function minimumSelection(bounds, fullSize) {
    return Qt.size(fullSize.width > 0 ? Math.max(1, bounds.width / fullSize.width) : 1,
                   fullSize.height > 0 ? Math.max(1, bounds.height / fullSize.height) : 1)
}

// Applies a requested size to the selection with `lockedSides` held and the image layer at `p`.
// `rangeFor(size)` gives the drag range for a selection size; `fit(width, height)` the ratio fit;
// no side becomes smaller than `minimum`.
// Returns { size, pos }: size undefined when the request is dropped (a held side already on the
// image's edge pulled outward), pos the layer position to report, undefined when none is.
function applyRequest(width, height, selection, p, lockedSides, rangeFor, fit, minimum = Qt.size(1, 1)) {
    width = Math.max(minimum.width, width)
    height = Math.max(minimum.height, height)
    const dW = (selection.width - width) / 2
    const dH = (selection.height - height) / 2
    const range = rangeFor(selection)
    const touches = (a, b) => Math.abs(a - b) < edgeTolerance
    if (dW < 0 && (((lockedSides & Handle.Left) && touches(p.x, range.maxX))
                   || ((lockedSides & Handle.Right) && touches(p.x, range.minX))))
        return { size: undefined, pos: undefined }
    if (dH < 0 && (((lockedSides & Handle.Top) && touches(p.y, range.maxY))
                   || ((lockedSides & Handle.Bottom) && touches(p.y, range.minY))))
        return { size: undefined, pos: undefined }
    let x = p.x
    let y = p.y
    if (lockedSides & Handle.Right)
        x += dW
    else if (lockedSides & Handle.Left)
        x -= dW
    if (lockedSides & Handle.Bottom)
        y += dH
    else if (lockedSides & Handle.Top)
        y -= dH
    let size = Qt.size(width, height)
    const q = clampPosition(Qt.point(x, y), rangeFor(size))
    if (q.x !== x || q.y !== y) {
        const refit = fit(width - Math.abs(x - q.x), height - Math.abs(y - q.y))
        if (refit === undefined)
            return { size: size, pos: undefined }
        size = Qt.size(Math.max(minimum.width, refit.width), Math.max(minimum.height, refit.height))
    }
    return { size: size, pos: lockedSides !== Handle.None ? Qt.point(x, y) : undefined }
}

// The selection's rectangle in unit coordinates of the overlay, within (0, 0, 1, 1).
function unitRect(rect, bounds) {
    return Qt.rect(Math.max(0, rect.x / bounds.width), Math.max(0, rect.y / bounds.height),
                   Math.min(1, rect.width / bounds.width), Math.min(1, rect.height / bounds.height))
}

// The crop to store for the kept rectangle `rect` (fractions of an image of `fullSize` pixels). The
// image cuts a crop by truncating each product with its size. A selected side ending within half a
// pixel of the image's edge keeps the pixels whose centres it covers, up to the edge, which
// truncating start and length apart can miss by a pixel: unless it already cuts them, both become
// whole pixels, each a millionth of a pixel over so that truncating keeps them (a whole side stays
// 0 to 1). Any other side that would cut to no pixel at all, which the image would take as no crop,
// becomes one and a half pixels wide (so float error cannot cut it to none), inside the image.
function keptCrop(rect, fullSize) {
    const side = (start, length, full) => {
        if (!(full > 0) || !(length > 0))
            return { start: start, length: length }
        if ((start + length) * full >= full - 0.5) {
            const first = Math.max(0, Math.min(full - 1, Math.round(start * full)))
            if (Math.trunc(start * full) === first && first + Math.trunc(length * full) >= full)
                return { start: start, length: length }
            const over = first > 0 ? 1e-6 : 0
            return { start: (first + over) / full, length: (full - first + over) / full }
        }
        if (Math.trunc(length * full) >= 1)
            return { start: start, length: length }
        const widened = Math.min(1, 1.5 / full)
        return { start: Math.max(0, Math.min(start, 1 - widened)), length: widened }
    }
    const x = side(rect.x, rect.width, fullSize.width)
    const y = side(rect.y, rect.height, fullSize.height)
    return Qt.rect(x.start, y.start, x.length, y.length)
}

// The pixels a crop `roi` (fractions, as stored) cuts from an image of `fullSize`, as the image cuts
// them: start and length each truncated, the end kept inside the image. No crop, or an empty one,
// keeps the whole image.
function croppedSize(fullSize, roi) {
    const side = (start, length, full) => {
        if (!(length > 0))
            return full
        const first = Math.trunc(start * full)
        return Math.max(0, Math.min(first + Math.trunc(length * full), full) - Math.max(0, first))
    }
    if (!roi)
        return Qt.size(fullSize.width, fullSize.height)
    return Qt.size(side(roi.x, roi.width, fullSize.width), side(roi.y, roi.height, fullSize.height))
}

// ---- Ratio choices of the crop controls ----

function gcd(a, b) {
    return a === 0 ? b : gcd(b % a, a)
}

function originalRatio(imageSize) {
    const d = gcd(imageSize.width, imageSize.height)
    return d > 0 ? Qt.size(imageSize.width / d, imageSize.height / d) : Qt.size(0, 0)
}

function ratioEntries(original) {
    return [
        { text: "Original Ratio", value: original },
        { text: "Custom", value: "Custom" },
        { text: "1 x 1", value: Qt.size(1, 1) },
        { text: "4 x 5 / 8 x 10", value: Qt.size(4, 5) },
        { text: "8.5 x 11", value: Qt.size(8.5, 11) },
        { text: "5 x 7", value: Qt.size(5, 7) },
        { text: "2 x 3 / 4 x 6", value: Qt.size(2, 3) },
        { text: "4 x 3", value: Qt.size(4, 3) },
        { text: "16 x 9", value: Qt.size(16, 9) },
        { text: "16 x 10", value: Qt.size(16, 10) },
    ]
}

function sameSize(a, b) {
    return typeof a === "object" && a.width === b.width && a.height === b.height
}

// The entry shown for a ratio: its own, else its flipped one, else "Custom".
function entryIndexFor(entries, ratio) {
    let index = entries.findIndex(e => sameSize(e.value, ratio))
    if (index < 0)
        index = entries.findIndex(e => sameSize(e.value, flipped(ratio)))
    return index < 0 ? entries.findIndex(e => e.value === "Custom") : index
}

function flipped(ratio) {
    return Qt.size(ratio.height, ratio.width)
}

function locked(ratio) {
    return Qt.size(Math.abs(ratio.width), Math.abs(ratio.height))
}

function unlocked(ratio) {
    return Qt.size(-Math.abs(ratio.width), -Math.abs(ratio.height))
}

// The ratio an entry sets, or undefined when it leaves the current one.
function ratioForEntry(entry, current) {
    if (entry === undefined)
        return undefined
    if (entry.value !== "Custom")
        return entry.value
    const none = sameSize(current, Qt.size(0, 0)) || sameSize(current, Qt.size(-1, -1))
    return none ? Qt.size(1, 1) : undefined
}

const minRatioValue = 0.001
const maxRatioValue = 32000

// The ratio after a number is typed for one side: the typed value is bounded so that it is never
// zero and takes the lock state (sign) of the current ratio, so the two components never differ
// in sign. A value that is not a finite number keeps the current ratio.
function typedRatio(current, side, value) {
    if (!Number.isFinite(value))
        return current
    const magnitude = Math.min(maxRatioValue, Math.max(minRatioValue, Math.abs(value) || minRatioValue))
    const sign = (current.width < 0 || current.height < 0) ? -1 : 1
    const width = side === "width" ? magnitude : Math.abs(current.width) || magnitude
    const height = side === "height" ? magnitude : Math.abs(current.height) || magnitude
    return Qt.size(sign * width, sign * height)
}
