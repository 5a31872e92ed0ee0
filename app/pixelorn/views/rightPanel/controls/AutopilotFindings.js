.pragma library

// What Autopilot found in an image, as rows of the Autopilot box and a progress sentence.
//
// `problems` is the engine's report; a key that is missing or null counts as absent. Rows are maps
// with "icon", "text" (rich text), "tooltipText", optionally "refineMode" with "refineButtonText",
// optionally "warn" with "accentColor", or only "divider" for a separator line.

function present(problems, key) {
    return problems !== null && problems !== undefined && problems[key] !== undefined && problems[key] !== null
}

function statusText(problems) {
    if (!present(problems, "existSalient"))
        return "Detecting subject..."
    if (!present(problems, "faceCount"))
        return "Detecting low-quality faces..."
    if (!present(problems, "blur_level") || !present(problems, "noise_level"))
        return "Detecting noise and blur levels..."
    return "Calculating parameters..."
}

const subjectTooltip = "Subject detection is used for blur + noise estimation and (optionally) to selectively apply the Sharpen module."
const rawNoiseRows = [
    { text: "Improving raw image quality.",
      tooltip: "Enabling <b>Raw Remove Noise</b> to improve the fidelity and detail in your raw image." },
    { text: "Removing moderate raw noise.",
      tooltip: "Enabling <b>Raw Remove Noise</b> to remove image noise while retaining detail." },
    { text: "Removing strong raw noise.",
      tooltip: "Enabling <b>Raw Remove Noise</b> to remove image noise while retaining detail." },
]
const noiseStrengths = ["low", "medium", "high"]

// `image` describes the current image: "scale" (the Enhance scale, 0 when absent), "faceRecoveryEnabled",
// "selectedFaces" (the current Face Recovery selection), "strokeCount", "imageSize" and "processing"
// (its Autopilot status is Processing). `theme` gives icons, colours and links; `formatScale` writes a scale.
function rows(problems, image, theme, formatScale) {
    const result = []
    const p = problems || {}
    const icon = theme.icon

    if (p.rawImage === true)
        result.push({ icon: icon.raw, text: "Using raw image data.",
                      tooltipText: "Raw Remove Noise module available for highest-quality processing." })

    if (!present(p, "salientRatio"))
        return result

    if (p.salientRatio > 0 || image.strokeCount > 0)
        result.push({ icon: icon.subject, text: theme.wrapLink("Subject", "subjects") + " detected.",
                      tooltipText: subjectTooltip, refineMode: "subject", refineButtonText: "Refine" })
    else
        result.push({ icon: icon.subject, text: "No subject detected.",
                      tooltipText: subjectTooltip, refineMode: "subject", refineButtonText: "Select" })
    result.push({ divider: true })

    const scale = image.scale || 0
    const upscaling = scale > 1
    if (upscaling)
        result.push({ icon: icon.resize, text: "Enhancing resolution by " + formatScale(scale) + "x.",
                      tooltipText: "Applying high-quality upscaling to increase detail in your image. Change or disable upscale in the Upscale section below." })
    else if (scale !== 0 && scale < 1)
        result.push({ icon: icon.warning, text: "Downscaling resolution by " + formatScale(scale) + "x.",
                      tooltipText: "Downscaling may result in lower image quality.",
                      warn: true, accentColor: theme.color.warning20 })

    if (present(p, "faceCount") && p.faceCount < 0) {
        result.push({ icon: icon.faceDetect, text: "Face recovery disabled.",
                      tooltipText: "You've disabled automatic face recovery in Autopilot settings. Selecting \"Run\" will detect and recover faces in this image only.",
                      refineMode: "runFaces", refineButtonText: "Run" })
    } else if (present(p, "faceCount") && p.faceCount > 0) {
        let recovering = 0
        if (image.faceRecoveryEnabled) {
            const faces = image.processing ? p.selectedFaces : image.selectedFaces
            recovering = Array.isArray(faces) ? faces.length : 0
        }
        result.push({ icon: icon.faceDetect,
                      text: "Recovering " + recovering + " of " + p.faceCount + " " + theme.wrapLink("faces", "faces") + ".",
                      tooltipText: "Enabling <b>Face Recovery</b> to recover low-quality faces. Hover over 'faces' to view the location of low-quality faces in yellow.",
                      refineMode: "faces", refineButtonText: "Select" })
    }

    // Upscaling leaves out weak noise and blur, and both on images under 1024 pixels on a side.
    const size = image.imageSize
    const small = !!size && (size.width < 1024 || size.height < 1024)
    const noiseOff = upscaling && (small || !(p.noise_level >= 2))
    const sharpenOff = upscaling && (small || !(p.blur_level >= 2))

    if (p.denoise_status === true && !noiseOff) {
        if (p.rawImage === true) {
            const raw = rawNoiseRows[p.noise_level]
            if (raw)
                result.push({ icon: icon.denoise, text: raw.text, tooltipText: raw.tooltip })
        } else {
            const strength = noiseStrengths[p.noise_level]
            if (strength)
                result.push({ icon: icon.denoise,
                              text: "Removing " + strength + " " + (p.isLumaNoise === true ? "luminance" : "image") + " noise.",
                              tooltipText: "Enabling <b>Remove Noise</b> to remove image noise while preserving detail." })
        }
    }

    if (p.sharpen_status === true && !sharpenOff)
        result.push({ icon: icon.sharpen,
                      text: "Sharpening " + (p.blur_level === 2 ? "out of focus" : "soft") + " "
                            + (p.existSalient === true ? theme.wrapLink("subject", "subjects") : "image") + ".",
                      tooltipText: "Enabling <b>Sharpen</b> module to correct blur in your image." })

    return result
}
