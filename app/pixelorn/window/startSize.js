.pragma library

// The size of a window opened without a stored frame: four fifths of the screen's usable area,
// never below the window's minimum.
function startSize(available, minimum) {
    const fit = (usable, least) => Math.max(least, Math.round(usable * 0.8))
    return Qt.size(fit(available.width, minimum.width), fit(available.height, minimum.height))
}
