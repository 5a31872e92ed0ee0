.pragma library

// Decisions of the right panel that depend only on the settings it reads.

const faceDetectionNeededText = "Face detection must be run on this image before using face recovery"
const noFacesText = "No faces detected in this image."
const enhanceLockedText = "Enhance Resolution must be enabled when upscaling your image. To disable this module, set Upscale to 1x (below)."

function entry(controls, category) {
    const value = controls ? controls[category] : undefined
    return value && typeof value === "object" ? value : {}
}

function params(controls, category) {
    const value = entry(controls, category).params
    return value && typeof value === "object" ? value : {}
}

function autoEntry(controls, category) {
    return entry(controls ? controls.autoPilotSettings : undefined, category)
}

function isEnabled(controls, category) {
    return entry(controls, category).enabled === true
}

function listLength(value) {
    return Array.isArray(value) || (value && typeof value.length === "number") ? value.length : 0
}

// The output scale; a missing Enhance entry or scale reads as 1, as the scaling box reads it.
function enhanceScale(controls) {
    const scale = params(controls, "Enhance").scale
    return typeof scale === "number" ? scale : 1
}

function enhanceLocked(controls) {
    return enhanceScale(controls) !== 1
}

// Face Recovery may not be switched on before face detection ran, nor when it found no face.
function faceLocked(controls, faceLandmarks) {
    if (isEnabled(controls, "Face Recovery"))
        return false
    const autoFaces = autoEntry(controls, "Face Recovery").params
    const detectionRan = autoFaces && typeof autoFaces === "object" && "selectedFaces" in autoFaces
    const noneFound = faceLandmarks !== undefined && faceLandmarks !== null && listLength(faceLandmarks) === 0
    return !detectionRan || noneFound
}

function faceLockedText(controls) {
    const autoFaces = autoEntry(controls, "Face Recovery").params
    const detectionRan = autoFaces && typeof autoFaces === "object" && "selectedFaces" in autoFaces
    return detectionRan ? noFacesText : faceDetectionNeededText
}

function selectedFaceCount(controls) {
    return listLength(params(controls, "Face Recovery").selectedFaces)
}

function allFaces(count) {
    const faces = []
    for (let i = 0; i < count; ++i)
        faces.push(i)
    return faces
}

// The selection to store after the Face Recovery switch was operated, or null to store nothing.
function facesAfterToggle(controls, faceLandmarks) {
    if (!isEnabled(controls, "Face Recovery"))
        return []
    if (selectedFaceCount(controls) > 0)
        return null
    const autoFaces = autoEntry(controls, "Face Recovery").params
    const autoSelection = autoFaces && autoFaces.selectedFaces
    if (listLength(autoSelection) > 0)
        return Array.from(autoSelection)
    return allFaces(listLength(faceLandmarks))
}

// The estimate grows with the output area while Enhance is on.
function estimatedFileSize(fileSize, controls) {
    if (!isEnabled(controls, "Enhance"))
        return fileSize
    const scale = enhanceScale(controls)
    return fileSize * scale * scale
}

function saveButtonText(imageCount, pluginMode, pluginDisplayName) {
    const images = `Save ${imageCount} Images`
    if (pluginMode)
        return (imageCount > 1 ? images : "Save") + " to " + pluginDisplayName
    return imageCount > 1 ? images : "Save Image"
}

function modeTitle(editingFaces, editingSubject, cropping) {
    return editingFaces ? "Faces" : editingSubject ? "Subject" : cropping ? "Crop" : "Autopilot"
}
