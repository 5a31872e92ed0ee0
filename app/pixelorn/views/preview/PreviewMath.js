.pragma library

// Geometry and state rules of the image preview, kept free of items so that they can be tested
// on their own. Image regions are in input-image pixels; dpr is the device pixel ratio.

const zoomSteps = [0.06, 0.12, 0.25, 0.33, 0.5, 0.67, 1, 2, 4, 8]

// Values closer than this count as equal (snapping, whole-number tests).
const epsilon = 1e-6

// The zoom at which `imageSize` at output scale `scale` fits `realSize`, or undefined when there is
// nothing to fit yet (an empty view or image), so that callers keep the value they had.
function fitZoom(realSize, imageSize, scale, dpr) {
    if (!(imageSize.width > 0 && imageSize.height > 0 && realSize.width > 0 && realSize.height > 0 && scale > 0))
        return undefined
    const zoom = Math.min(realSize.width / imageSize.width / scale * dpr,
                          realSize.height / imageSize.height / scale * dpr)
    return isFinite(zoom) ? zoom : undefined
}

function percentText(zoom) {
    return (isFinite(zoom) ? Math.round(zoom * 100) : 0) + "%"
}

// The zoom list for a fit zoom: the Fit entry (text from `fitText(percentage)`) and every step
// above the fit zoom or from 100 % up, by value.
function zoomEntries(fitScale, fitText) {
    const fitRounded = Number(Number(fitScale).toFixed(2))
    const entries = [{ text: fitText(percentText(fitScale)), value: fitScale > 0 ? fitScale : 1 }]
    for (const step of zoomSteps) {
        if (step > fitRounded || step >= 1)
            entries.push({ text: percentText(step), value: step })
    }
    return entries.sort((a, b) => a.value - b.value)
}

function isWhole(value) {
    return Math.abs(value - Math.round(value)) < epsilon
}

// The visible region from a flickable's visible area. Returns { x, y, width, height, overflowX,
// overflowY }; the overflow flags tell that the region had to be moved back inside the image.
function visibleRegion(visibleArea, imageWidth, imageHeight) {
    // Float noise (109.99999999 for 110, 400.0000001 for 400) must not move the region by a pixel.
    let x = Math.floor(Math.max(visibleArea.xPosition * imageWidth, 0) + epsilon)
    let y = Math.floor(Math.max(visibleArea.yPosition * imageHeight, 0) + epsilon)
    const width = Math.ceil(Math.min(visibleArea.widthRatio * imageWidth, imageWidth) - epsilon)
    const height = Math.ceil(Math.min(visibleArea.heightRatio * imageHeight, imageHeight) - epsilon)
    const overflowX = x + width > imageWidth
    const overflowY = y + height > imageHeight
    if (overflowX)
        x = imageWidth - width
    if (overflowY)
        y = imageHeight - height
    return { x: x, y: y, width: width, height: height, overflowX: overflowX, overflowY: overflowY }
}

// Top-left corner that keeps `centre` at the middle of a region of `width` x `height`, inside the image.
function recentredCorner(centre, width, height, imageWidth, imageHeight) {
    return {
        x: Math.min(Math.max(0, centre.x - width / 2), imageWidth - width),
        y: Math.min(Math.max(0, centre.y - height / 2), imageHeight - height)
    }
}

// Adds one wheel event's angle to the accumulated value. Returns { value, step }: step 1 zooms in,
// -1 zooms out, 0 waits for more rotation.
function accumulateWheel(accumulated, angleDelta) {
    const value = accumulated + angleDelta
    if (value >= 120)
        return { value: 0, step: 1 }
    if (value <= -120)
        return { value: 0, step: -1 }
    return { value: value, step: 0 }
}

// Where a stroke that left the image through the border ends: the crossing of the line from the
// last hovered point `h` to the pointer `p` with the border, or null when there is none. The point
// lies inside the image (the last column or row at the far borders).
function borderPoint(h, p, imageWidth, imageHeight) {
    if (Math.abs(p.x - h.x) <= 1 && Math.abs(p.y - h.y) <= 1)
        return null
    const lastX = imageWidth - 1
    const lastY = imageHeight - 1
    const inX = x => x >= 0 && x < imageWidth
    const inY = y => y >= 0 && y < imageHeight
    const clampX = x => Math.min(Math.max(x, 0), lastX)
    const clampY = y => Math.min(Math.max(y, 0), lastY)
    const slope = (p.y - h.y) / (p.x - h.x)
    let candidate = null
    if (slope === 0)
        candidate = { x: p.x < 0 ? 0 : lastX, y: p.y }
    else if (!isFinite(slope))
        candidate = { x: p.x, y: p.y < 0 ? 0 : lastY }
    else if (p.y < 0) {
        const x = p.x - p.y / slope
        if (inX(x))
            candidate = { x: x, y: 0 }
    } else if (p.y >= imageHeight) {
        const x = p.x - (p.y - imageHeight) / slope
        if (inX(x))
            candidate = { x: x, y: lastY }
    }
    if (!candidate) {
        if (p.x < 0) {
            const y = p.y - p.x * slope
            if (inY(y))
                candidate = { x: 0, y: y }
        } else if (p.x >= imageWidth) {
            const y = p.y - (p.x - imageWidth) * slope
            if (inY(y))
                candidate = { x: lastX, y: y }
        }
    }
    if (!candidate)
        return null
    return { x: clampX(candidate.x), y: clampY(candidate.y) }
}

// The preview's progress state (values of ImagePreview.ProgressState), first rule that holds.
const ProgressState = {
    ViewOriginal: 0, NoFiltersEnabled: 1, Unknown: 2, Processing: 3, Completed: 4,
    LoadingImage: 5, Idle: 6, ModelError: 7, Cropping: 8, Masking: 9
}

function progressState(s) {
    if (!s.imageLoaded)
        return ProgressState.Unknown
    if (s.isCropping)
        return ProgressState.Cropping
    if (s.isMasking)
        return ProgressState.Masking
    if (s.errorStatus)
        return ProgressState.ModelError
    if (s.originalRequested)
        return ProgressState.ViewOriginal
    if (s.isLoadingImage)
        return ProgressState.LoadingImage
    if (s.noFiltersAreEnabled)
        return ProgressState.NoFiltersEnabled
    if (s.progress === 100)
        return ProgressState.Completed
    if (s.progress === 0)
        return ProgressState.Idle
    return ProgressState.Processing
}

// One face box: face = [left, top, right, bottom] (inclusive), zoom as the layer takes it.
function faceBox(face, zoom, dpr, small, roi) {
    const x1 = face[0], y1 = face[1], x2 = face[2], y2 = face[3]
    const dot = small && Math.min((x2 - x1) / roi.width, (y2 - y1) / roi.height) < 0.05
    const w0 = dot ? 8 / zoom : x2 - x1 + 1
    const h0 = dot ? 8 / zoom : y2 - y1 + 1
    const divisor = small ? 1 : dpr
    const width = Math.max(1, w0 * zoom / divisor)
    const height = Math.max(1, h0 * zoom / divisor)
    const frame = Math.max(1, 4 * Math.sqrt(zoom))
    return {
        dot: dot,
        x: !small ? x1 * zoom / dpr : dot ? (x1 / 2 + x2 / 2) * zoom - width / 2 : x1 * zoom,
        y: !small ? y1 * zoom / dpr : dot ? (y1 / 2 + y2 / 2) * zoom - height / 2 : y1 * zoom,
        width: width,
        height: height,
        border: dot ? 0 : small ? 2 : frame,
        radius: small ? 4 : frame,
        innerBorder: small ? 2 : frame,
        innerRadius: small ? 4 : 0
    }
}

function sameRect(a, b) {
    return !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height
}
