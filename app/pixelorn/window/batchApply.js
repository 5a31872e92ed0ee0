.pragma library

// Whether any open image's settings differ from what Autopilot chose for it.
function anyModifiedFromAutopilot(controlState) {
    return Array.from(controlState.loadedImages).some(path => controlState.isModifiedFromAutopilot(path))
}

// Whether any open image's settings differ from the current image's.
function anyDiffersFromCurrent(controlState) {
    return Array.from(controlState.loadedImages).some(path => !controlState.doCurrentControlsMatchImage(path))
}

// Applies Autopilot's settings to every open image and announces the changes once.
function applyAutopilotToAll(controlState) {
    for (const path of Array.from(controlState.loadedImages))
        controlState.applyAutopilotToImage(path, false)
    controlState.propagateControlChanges()
}

// Applies the current image's settings to every open image and announces the changes once.
function applyCurrentSettingsToAll(controlState) {
    for (const path of Array.from(controlState.loadedImages))
        controlState.applyCurrentControlsToImage(path, false)
    controlState.propagateControlChanges()
}
