import QtQuick
import VImageSettings
import "../views/preview/crop/CropMath.js" as CropMath

// The rules of the editing flow: when the current image is read, when Autopilot runs, when a
// region is processed, and which answers of the engine are taken. It acts only on the objects it
// is given, so the window wires the real ones and tests wire recording stand-ins.
QtObject {
    id: _top

    // IN
    required property QtObject controlState
    required property QtObject imageReader
    required property QtObject imageProcessor
    required property QtObject integrations
    required property QtObject imageUtils
    property bool isExporting: false
    property bool isExportingDng: false
    property bool isLoading: false
    // The engine's current input, handed over with each newInput().
    property var imageData: ({})
    property bool controlsAreLocked: false
    property bool cropModeShown: false
    // The current image's stored crop, in fractions of the image.
    property rect currentCropRect: Qt.rect(0, 0, 1, 1)
    property string defaultSubjectType: "Subject"
    property real brushSize: 0
    // A failed image is closed when its error dialog is dismissed rather than at once.
    property bool closeOnDismissal: false
    // The preview's region of interest in image pixels.
    property rect procRoi: Qt.rect(0, 0, 0, 0)
    // While set (the window's first photo is not on screen yet), Autopilot waits outside exports
    // and then runs once, as last asked: its analysis would take the cores and memory the first
    // frame needs.
    property bool autopilotHeld: false

    // OUT: analysis results of the current input
    property var faceLandmarks: []
    property var viewportCenter: ({ x: 0, y: 0 })
    property bool needsCentering: true
    property var mask
    property var processedMask
    property var superpixels
    property var superpixelsBounds: []
    property var previousSubjectSettings
    // OUT: the crop rectangle being drawn, and whether the region is processed once the preview
    // has recomputed it after a crop change.
    property rect cropRect: Qt.rect(0, 0, 0, 0)
    property bool procAfterRoiUpdated: false

    // A read failed for `path`: the caller decides how to tell the user.
    signal readFailed(string path, string error)
    // A read failed during an export: the export queue marks its item.
    signal exportReadFailed(string message)
    // Autopilot chose for the current input while no export runs; the preview may centre on it.
    signal centreRequested(real x, real y)
    // A new input outside an export wants its output file size estimated.
    signal estimateRequested(var imageData)
    // The open refine mode has to close before the open images or the current one change.
    signal refineModeCloseRequested()
    // The upscaling limits of the open images changed; the scaling controls apply them again.
    signal upscaleLimitsChanged()

    function currentUid() {
        return imageData && imageData.uid ? imageData.uid : ""
    }

    // An answer of the engine made for `uid` is taken only when that is the current input and the
    // input is the current image's: after a switch the input is the image shown before until the
    // new one is read.
    function isCurrentAnswer(uid) {
        const path = imageData && imageData.filepath ? imageData.filepath : ""
        return uid !== "" && uid === currentUid() && path === controlState.currentImage
    }

    function autopilotStatus() {
        const controls = controlState.currentControls
        return controls && controls.autoPilot !== undefined ? controls.autoPilot : VImageSettings.Off
    }

    function enhanceParams() {
        const controls = controlState.currentControls
        const enhance = controls ? controls.Enhance : undefined
        return enhance && enhance.params ? enhance.params : null
    }

    // Starts reading `path`; true when a read starts, false when it is the reader's image already.
    function loadImage(path, force) {
        if (force)
            imageReader.filepath = ""
        if (path === imageReader.filepath)
            return false
        imageReader.filepath = path
        return true
    }

    // The settings model made another image current. The image already read staying current (one
    // listed before it closed) goes on with its work, or is processed in full during an export; a
    // host's image is read again, as the host may have handed over a new copy.
    function selectImage(index, path) {
        if (index === -1 || !path)
            return
        if (!integrations.isPluginMode && path === imageReader.filepath) {
            if (isExporting)
                procFull()
            return
        }
        console.info("Loading file:", isExporting, path)
        if (!isExporting)
            _private.cancel("VControls current index changed")
        if (integrations.isPluginMode) {
            integrations.currentImage = path
            integrations.loadImage(path, isExportingDng)
        } else {
            loadImage(path, false)
        }
    }

    function resetMasks() {
        mask = imageUtils.blankImage()
        processedMask = imageUtils.blankImage()
        superpixels = imageUtils.blankImage()
    }

    function resetAll() {
        resetMasks()
        faceLandmarks = []
    }

    // A read finished and reached the engine as `input` (the current map when not given). Faces
    // found on another file are dropped; a re-read of the same file keeps them until the analysis
    // answers again.
    function newInput(input) {
        if (input !== undefined)
            imageData = input
        resetMasks()
        const path = imageData && imageData.filepath ? imageData.filepath : ""
        if (path !== _private.inputPath) {
            _private.inputPath = path
            faceLandmarks = []
            needsCentering = true
        }
        const uid = currentUid()
        const params = enhanceParams()
        const needsAutopilot = uid !== "" && autopilotStatus() !== VImageSettings.Off
                               && params !== null && params.width !== undefined && params.width !== null
        _private.autopilotWaiting = false
        if (needsAutopilot) {
            _private.cancel("input image changing and needing Autopilot to run")
            _private.autoPilot()
        } else if (isExporting) {
            console.info("Exporting proc full")
            procFull()
        }
        if (uid !== "" && !isExporting)
            estimateRequested(imageData)
    }

    function autoPilotFinished(uid, settings) {
        if (!isCurrentAnswer(uid))
            return
        controlState.setAutoPilotStatus(VImageSettings.On)
        controlState.setAutopilotSettings(settings)
        procCurrentRoi()
        if (isExporting) {
            console.info("Exporting proc full")
            procFull()
        } else if (needsCentering) {
            centreRequested(viewportCenter.x, viewportCenter.y)
            needsCentering = false
        }
    }

    function autoProblemsUpdated(uid, problems) {
        if (!isCurrentAnswer(uid))
            return
        faceLandmarks = problems && problems.faceLandmarks ? problems.faceLandmarks : []
        viewportCenter = problems && problems.viewportCenter ? problems.viewportCenter : { x: 0, y: 0 }
    }

    function maskGenerated(uid, image, processedImage, settings) {
        if (!isCurrentAnswer(uid) || JSON.stringify(settings) !== JSON.stringify(controlState.subjectSettings))
            return
        previousSubjectSettings = settings
        mask = image
        processedMask = processedImage
    }

    function superpixelsGenerated(uid, brushSize, image, bounds) {
        if (!isCurrentAnswer(uid))
            return
        superpixels = image
        superpixelsBounds = bounds
    }

    // Asks for the preview's visible region at the end of this pass of the event loop, so several
    // requests in one pass make one.
    function procCurrentRoi() {
        Qt.callLater(procCurrentRoiNow)
    }

    // Processes the preview's visible region, unless something else has to happen first. A view
    // being laid out has no region yet; it asks again once it has one.
    function procCurrentRoiNow() {
        if (isLoading || isExporting || autopilotStatus() === VImageSettings.Processing || controlsAreLocked)
            return
        if (procRoi.width <= 0 || procRoi.height <= 0)
            return
        const params = enhanceParams()
        if (params && params.updated === true) {
            console.info("Skipping proc due to update flag on Enhance", params.updated)
            const cleared = Object.assign({}, params, { updated: false })
            controlState.setParams("Enhance", cleared)
            return
        }
        imageProcessor.procRequest(procRoi)
    }

    // Processes the whole image for export. An image read with the other camera-profile state is read
    // again first and comes back through newInput(); at most once before each processing, so a
    // reader that keeps answering with the other state cannot loop. A map without the flag is
    // processed as it is.
    function procFull() {
        // A failed read reaches the engine as a map without an image; the error marks the entry.
        if (!imageData || !imageData.image) {
            console.info("Nothing to process: the current image was not read")
            return
        }
        const applied = imageData ? imageData.applyCameraProfile : undefined
        const path = controlState.currentImage
        if (applied !== undefined && applied !== imageReader.applyCameraProfile && _private.rereadPath !== path) {
            _private.rereadPath = path
            if (integrations.isPluginMode)
                integrations.loadImage(path, isExportingDng)
            else
                loadImage(path, true)
            return
        }
        if (applied !== undefined && applied !== imageReader.applyCameraProfile)
            console.warn("Processing with the camera profile state it was read with:", path, applied)
        _private.rereadPath = ""
        const size = imageUtils.imageSize(imageData.image)
        imageProcessor.procRequest(Qt.rect(0, 0, size.width, size.height))
    }

    function procSuperpixels() {
        superpixels = imageUtils.blankImage()
        imageProcessor.generateSuperpixels(imageData, brushSize)
    }

    // The engine's settings changed. `beforeImageShown` is whether the preview shows an unprocessed
    // image it could compare with; nothing is processed without one (the export dialog is open).
    function paramsChanged(beforeImageShown, navigatorShowsBefore, roiEmpty) {
        if (beforeImageShown && !navigatorShowsBefore && !roiEmpty)
            procCurrentRoi()
    }

    // The preview settled on the region `roi`.
    function requestProc(roi, viewOriginal, imageOpen) {
        if (!viewOriginal && imageOpen && !isExporting && roi.width > 0 && roi.height > 0) {
            _private.requestCount += 1
            console.info("Requesting proc -", _private.requestCount, roi)
            procCurrentRoi()
        }
        // The view's own regions while Autopilot analyses a new image (its first display, its
        // centring) leave Autopilot's centre to come; later ones are the user's.
        if (autopilotStatus() !== VImageSettings.Processing)
            needsCentering = false
    }

    function roiUpdated() {
        if (!procAfterRoiUpdated)
            return
        procAfterRoiUpdated = false
        procCurrentRoi()
    }

    function resetView() {
        Qt.callLater(() => { _top.needsCentering = true })
    }

    function toggleFace(index) {
        const faces = controlState.currentControls ? controlState.currentControls["Face Recovery"] : undefined
        const selected = Array.from(faces && faces.params && faces.params.selectedFaces || [])
        const at = selected.indexOf(index)
        if (at >= 0)
            selected.splice(at, 1)
        else
            selected.push(index)
        controlState.setParam("Face Recovery", "selectedFaces", selected)
    }

    function addStroke(stroke) {
        const strokes = Array.from(controlState.subjectSettings && controlState.subjectSettings.strokes || [])
        strokes.push(stroke)
        controlState.setSubjectSettings({ strokes: strokes })
    }

    // Autopilot asked for by the right panel; a soft request keeps the shown status.
    function autoPilotRequested(soft) {
        if (cropModeShown || controlState.currentImage !== imageData.filepath)
            return
        _private.cancel("Autopilot requested")
        if (!soft)
            controlState.setAutoPilotStatus(VImageSettings.Processing)
        _private.autoPilot()
    }

    // Faces are detected in the current image whatever the preference, in each later Autopilot run
    // of that image too.
    function runFaceDetection() {
        _private.cancel("running face detection")
        controlState.setAutoPilotStatus(VImageSettings.Processing)
        if (_private.faceRunPaths.indexOf(imageData.filepath) < 0)
            _private.faceRunPaths = _private.faceRunPaths.concat([imageData.filepath])
        _private.autoPilot()
    }

    function cancelProcRequested() {
        _private.cancel("cancel request from VRightPanel")
    }

    onAutopilotHeldChanged: {
        if (!autopilotHeld && _private.autopilotWaiting)
            _private.autoPilot(_private.waitingOptions)
    }

    onControlsAreLockedChanged: {
        if (controlsAreLocked)
            _private.cancel("controls lock status changing")
    }

    // Crop mode starts from the current image's crop, so applying it unchanged keeps that crop.
    onCropModeShownChanged: {
        if (cropModeShown)
            cropRect = currentCropRect
    }

    function cropCanceled() {
        cropRect = Qt.rect(0, 0, 1, 1)
        procCurrentRoi()
    }

    function cropApplied() {
        const crop = CropMath.keptCrop(cropRect, imageData && imageData.fullSize ? imageData.fullSize : Qt.size(0, 0))
        console.info("Crop applied:", crop)
        controlState.setCropRoi(crop)
        _private.cancel("crop applied")
        resetAll()
        controlState.setSubjectSettings({ strokes: [] })
        controlState.forgetSelectedFaces()
        controlState.setAutoPilotStatus(VImageSettings.Processing)
        _private.autoPilot()
    }

    // The reader took a new crop rectangle. The stored crop is written only when it differs, since
    // the reader's rectangle follows the stored one.
    function readerCropRectChanged(rect) {
        if (integrations.isPluginMode)
            integrations.setCropRect(rect)
        const stored = currentCropRect
        const same = rect.x === stored.x && rect.y === stored.y && rect.width === stored.width
                     && rect.height === stored.height
        if (rect.width !== 0 && rect.height !== 0 && !same)
            controlState.setCropRoi(rect)
        if (!isExporting && !cropModeShown)
            procAfterRoiUpdated = true
    }

    // Autopilot runs again after its preferences changed.
    function rerunAutopilot() {
        console.info("Cancelling due to Autopilot settings closing")
        imageProcessor.cancelProc()
        controlState.setAutoPilotStatus(VImageSettings.Processing)
        _private.autoPilot()
    }

    function defaultSubjectChanged() {
        refineModeCloseRequested()
        const images = controlState.loadedImages
        for (let i = 0; i < images.length; ++i) {
            if (controlState.isModifiedFromAutopilot(images[i]) || controlState.isSubjectModified(images[i]))
                continue
            const controls = controlState.getControls(i)
            controls.subjectSettings = Object.assign({}, controls.subjectSettings, { model: defaultSubjectType })
            controlState.setControls(i, controls)
        }
        if (!controlState.isSubjectModified(controlState.currentImage))
            rerunAutopilot()
    }

    function autopilotPreferenceChanged() {
        refineModeCloseRequested()
        rerunAutopilot()
    }

    function autoUpscalingChanged() {
        const images = controlState.loadedImages
        for (let i = 0; i < images.length; ++i)
            controlState.updateAutoUpscaling(images[i])
        upscaleLimitsChanged()
        refineModeCloseRequested()
        rerunAutopilot()
    }

    // A read of `path` failed with `error`. The image that failed is closed, found by its path,
    // whichever image is current by then.
    function loadingError(path, error) {
        if (!error)
            return
        if (isExporting) {
            exportReadFailed("Could not read image")
            return
        }
        imageReader.filepath = ""
        refineModeCloseRequested()
        readFailed(path, error)
        if (!closeOnDismissal)
            closeImageByPath(path)
    }

    function closeImageByPath(path) {
        const index = controlState.loadedImages.indexOf(path)
        if (index >= 0)
            controlState.closeImage(index)
    }

    readonly property QtObject _private: QtObject {
        property int requestCount: 0
        property string inputPath: ""
        // The image read again for its camera-profile state and not processed since.
        property string rereadPath: ""
        // The current input's Autopilot waits for autopilotHeld to clear, with these options.
        property bool autopilotWaiting: false
        property var waitingOptions
        // The open images whose faces Run asked for; a closed image is forgotten.
        property var faceRunPaths: []
        readonly property var openImages: _top.controlState.loadedImages

        onOpenImagesChanged: faceRunPaths = faceRunPaths.filter(path => openImages.indexOf(path) >= 0)

        function autoPilot(options) {
            if (options === undefined && faceRunPaths.indexOf(_top.imageData.filepath) >= 0)
                options = { faceDetection: "auto" }
            autopilotWaiting = _top.autopilotHeld && !_top.isExporting
            waitingOptions = options
            if (autopilotWaiting)
                return
            if (options === undefined)
                _top.imageProcessor.autoPilot(_top.imageData)
            else
                _top.imageProcessor.autoPilot(_top.imageData, options)
        }

        function cancel(cause) {
            console.info("Canceling due to " + cause)
            _top.imageProcessor.cancelProc()
        }
    }

    Component.onCompleted: resetAll()
}
