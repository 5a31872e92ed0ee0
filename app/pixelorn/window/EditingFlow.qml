import QtQuick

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
    property var imageData: ({})
    property bool controlsAreLocked: false
    // The preview's region of interest in image pixels.
    property rect procRoi: Qt.rect(0, 0, 0, 0)

    // OUT: analysis results of the current input
    property var faceLandmarks: []
    property var viewportCenter: ({ x: 0, y: 0 })
    property bool needsCentering: true
    property var mask
    property var processedMask
    property var superpixels
    property var superpixelsBounds: []
    property var previousSubjectSettings

    // A read failed for `path`: the caller decides how to tell the user.
    signal readFailed(string path, string error)
    // A read of `path` failed during an export: the export queue marks its item.
    signal exportReadFailed(string path, string message)
    // Autopilot chose for the current input while no export runs; the preview may centre on it.
    signal centreRequested(real x, real y)

    readonly property int statusOff: 0
    readonly property int statusProcessing: 1
    readonly property int statusOn: 3

    function currentUid() {
        return imageData && imageData.uid ? imageData.uid : ""
    }

    function autopilotStatus() {
        const controls = controlState.currentControls
        return controls && controls.autoPilot !== undefined ? controls.autoPilot : statusOff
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

    // The settings model made another image current.
    function selectImage(index, path) {
        if (index === -1 || !path)
            return
        console.log("Loading file:", isExporting, path)
        if (!isExporting) {
            console.log("Canceling due to VControls current index changed")
            imageProcessor.cancelProc()
        }
        let changed = true
        if (integrations.isPluginMode) {
            integrations.currentImage = path
            integrations.loadImage(path, isExportingDng)
        } else {
            changed = loadImage(path, false)
        }
        if (isExporting && !changed) {
            console.log("Exporting proc full")
            procFull()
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

    // A read finished and reached the engine.
    function newInput() {
        resetMasks()
        const params = enhanceParams()
        const needsAutopilot = currentUid() !== "" && autopilotStatus() !== statusOff
                               && params !== null && params.width !== undefined && params.width !== null
        if (needsAutopilot) {
            console.log("Canceling due to input image changing and needing Autopilot to run")
            imageProcessor.cancelProc()
            imageProcessor.autoPilot(imageData)
        } else if (isExporting) {
            console.log("Exporting proc full")
            procFull()
        }
    }

    function autoPilotFinished(uid, settings) {
        if (uid !== currentUid())
            return
        controlState.setAutoPilotStatus(statusOn)
        controlState.setAutopilotSettings(settings)
        procCurrentRoi()
        if (isExporting) {
            console.log("Exporting proc full")
            procFull()
        } else if (needsCentering) {
            centreRequested(viewportCenter.x, viewportCenter.y)
            needsCentering = false
        }
        const params = enhanceParams()
        const chosen = settings ? settings.Enhance : undefined
        if (params && params.scale !== 1 && chosen && chosen.enabled)
            controlState.setParam("Enhance", "enabled", true)
    }

    function autoProblemsUpdated(uid, problems) {
        if (uid !== currentUid())
            return
        faceLandmarks = problems && problems.faceLandmarks ? problems.faceLandmarks : []
        viewportCenter = problems && problems.viewportCenter ? problems.viewportCenter : { x: 0, y: 0 }
    }

    function maskGenerated(uid, image, processedImage, settings) {
        if (uid !== currentUid() || JSON.stringify(settings) !== JSON.stringify(controlState.subjectSettings))
            return
        previousSubjectSettings = settings
        mask = image
        processedMask = processedImage
    }

    function superpixelsGenerated(uid, brushSize, image, bounds) {
        if (uid !== currentUid())
            return
        superpixels = image
        superpixelsBounds = bounds
    }

    // Processes the preview's visible region, unless something else has to happen first.
    function procCurrentRoi() {
        if (isLoading || isExporting || autopilotStatus() === statusProcessing || controlsAreLocked)
            return
        const params = enhanceParams()
        if (params && params.updated === true) {
            console.log("Skipping proc due to update flag on Enhance", params.updated)
            const cleared = Object.assign({}, params, { updated: false })
            controlState.setParams("Enhance", cleared)
            return
        }
        imageProcessor.procRequest(procRoi)
    }

    // The current image map was read with another camera-profile state than the reader's wanted
    // one. A map that does not say is taken as it is.
    function profileStateDiffers() {
        return !!imageData && typeof imageData.applyCameraProfile === "boolean"
               && imageData.applyCameraProfile !== imageReader.applyCameraProfile
    }

    // Processes the whole image for export; an image read with the wrong camera-profile state is
    // read again first, once per image and export, and comes back through newInput().
    function procFull() {
        const path = controlState.currentImage
        if (profileStateDiffers() && !_private.profileRereads[path]) {
            _private.profileRereads[path] = true
            if (integrations.isPluginMode)
                integrations.loadImage(path, isExportingDng)
            else
                loadImage(path, true)
            return
        }
        if (!imageData || !imageData.image)
            return // a failed read; its error reaches the export queue
        const size = imageUtils.imageSize(imageData.image)
        imageProcessor.procRequest(Qt.rect(0, 0, size.width, size.height))
    }

    // Several requests in one pass of the event loop make one.
    function scheduleProcCurrentRoi() {
        Qt.callLater(procCurrentRoi)
    }

    // The preview asks for its region.
    function requestProc(roi, viewOriginal, imageOpen) {
        if (!viewOriginal && imageOpen && !isExporting && roi.width > 0 && roi.height > 0) {
            _private.requestCount += 1
            console.log("Requesting proc -", _private.requestCount, roi)
            scheduleProcCurrentRoi()
        }
        needsCentering = false
    }

    // A read of `path` failed with `error`. The image that failed is closed, found by its path,
    // whichever image is current by then.
    function loadingError(path, error) {
        if (!error)
            return
        if (isExporting) {
            exportReadFailed(path, "Could not read image")
            return
        }
        imageReader.filepath = ""
        readFailed(path, error)
        closeImageByPath(path)
    }

    function closeImageByPath(path) {
        const index = controlState.loadedImages.indexOf(path)
        if (index >= 0)
            controlState.closeImage(index)
    }

    readonly property QtObject _private: QtObject {
        property int requestCount: 0
        // Images read again for their camera-profile state during this export, by path.
        property var profileRereads: ({})
    }

    onIsExportingChanged: _private.profileRereads = ({})

    Component.onCompleted: resetAll()
}
