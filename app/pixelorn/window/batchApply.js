.pragma library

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
