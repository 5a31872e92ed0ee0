import QtQuick
import QtQuick.Dialogs
import VImageSettings

// The window's side of the host exchange and of second launches: images handed over by a host or a
// merged launch enter the settings model with the settings the host stored, host reads and saves
// reach the editing state and the export queue, and the export list of plug-in mode is built here.
Item {
    id: hostFlow

    required property QtObject controlState
    required property QtObject integrations
    required property QtObject intercom
    required property QtObject imageUtils
    required property QtObject imageProcessor
    required property QtObject eventTracker
    // The export queue (imageSaved, updateSaveProgress, imageError) and the export dialog
    // (getOiioOptions), when the window has them.
    property QtObject exporter: null
    property QtObject saveDialog: null
    property bool isExportingDng: false
    // The current image map and the crop rectangle the reader wants for it.
    property var imageData: ({})
    property rect cropRect: Qt.rect(0, 0, 1, 1)

    // The export list of plug-in mode (generateExportModel).
    readonly property ListModel exportModel: ListModel {}
    // The open images that went back to the host, by path: listed as Done, not enhanced again.
    property var returnedImages: ({})
    property string currentPathForEstimating: ""
    property var currentImageForEstimating: ({})

    readonly property string invalidImagesArticle: "https://support.varnellumvex.com/article/141-images-do-not-load-from-the-lightroom-plug-in"

    signal closeRefineModeRequested()
    signal estimateRequested(var imageData)
    signal exportRequested()

    // Images that arrive during an export, or from a merged launch within this time of the previous
    // batch, only join the list.
    readonly property Timer instanceMergingTimer: Timer {
        interval: 1000
        running: true
    }

    function imagesAdded(ids, mergingInstance) {
        console.info("Images handed over:", JSON.stringify(ids), "merging instance:", mergingInstance)
        closeRefineModeRequested()
        // Handed over again: the host's new copy is enhanced on the next Save.
        for (const id of ids)
            delete returnedImages[id]
        controlState.loadImages(ids, (!!exporter && exporter.isExporting) || (mergingInstance && instanceMergingTimer.running))
        instanceMergingTimer.restart()
        // The list is read once: each read copies every open path.
        const images = controlState.loadedImages
        const indexes = new Map(images.map((path, index) => [path, index]))
        for (const id of ids) {
            const index = indexes.get(id)
            if (index !== undefined)
                applyStoredSettings(index, id, integrations.loadSettings(id))
        }
    }

    // Merges what the host stored for the image at `index` over its controls; applied only when
    // the user had edited them ("manual"), else Autopilot decides on the read.
    function applyStoredSettings(index, id, stored) {
        const version = stored ? stored.version : undefined
        if (version === undefined || version === 0)
            return
        if (version !== 1) {
            console.log("Unable to load settings from plugin with unknown format version", JSON.stringify(stored))
            return
        }
        const settings = controlState.getControls(index)
        let subjectRead = false
        for (const key in stored) {
            if (key === "version" || key === "manual" || key === "maskStrokes")
                continue
            let value
            try {
                value = JSON.parse(stored[key])
            } catch (error) {
                console.log("Failed to parse settings", key, stored[key])
                continue
            }
            settings[key] = isObject(value) ? Object.assign({}, settings[key], value) : value
            subjectRead = subjectRead || key === "subjectSettings"
        }
        if (!integrations.resizingSupported) {
            const size = integrations.imageSize(id)
            const params = Object.assign({}, settings.Enhance ? settings.Enhance.params : {}, {
                scale: 1,
                width: Math.max(1, size.width),
                height: Math.max(1, size.height),
                mode: "scale"
            })
            settings.Enhance = Object.assign({}, settings.Enhance, { params: params })
        }
        if (stored.maskStrokes !== undefined)
            applyStrokes(settings, subjectRead, stored.maskStrokes)
        if (stored.manual === true) {
            controlState.setControls(index, settings, true)
            controlState.setImageAutoPilotStatus(index, VImageSettings.Manual)
        }
    }

    function applyStrokes(settings, subjectRead, text) {
        let strokes
        try {
            strokes = JSON.parse(text)
        } catch (error) {
            strokes = undefined
        }
        if (strokes === undefined || !subjectRead || !isObject(settings.subjectSettings)) {
            console.log("Failed to parse strokes", text)
            return
        }
        settings.subjectSettings.strokes = strokes
    }

    function isObject(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value)
    }

    function imageLoaded(id, loadedImage) {
        if (id === currentPathForEstimating) {
            currentImageForEstimating = loadedImage
            estimateRequested(loadedImage)
        }
        if (id === controlState.currentImage)
            Qt.callLater(handCropRectToHost)
    }

    function handCropRectToHost() {
        integrations.setCropRect(cropRect)
    }

    // `id` is where the save went, `requestedId` (when given) the name the queue asked for.
    function imageSaved(id, requestedId) {
        console.log("Successfully saved image", id)
        // The settings of the image that was saved, whichever image is current now.
        const index = savedImageIndex(requestedId || id)
        if (index >= 0) {
            returnedImages[controlState.loadedImages[index]] = true
            integrations.saveSettings(id, controlState.getControls(index))
        }
        if (exporter)
            exporter.imageSaved(id, requestedId)
    }

    // The open image written to `outputPath`: a RAW input comes back under another name.
    function savedImageIndex(outputPath) {
        for (let i = 0; i < exportModel.count; ++i) {
            const entry = exportModel.get(i)
            if (entry.filename === outputPath)
                return controlState.loadedImages.indexOf(entry.inputFile)
        }
        return controlState.loadedImages.indexOf(outputPath)
    }

    function estimateFileSize(path) {
        currentPathForEstimating = path
        if (path === controlState.currentImage && !integrations.loading) {
            currentImageForEstimating = imageProcessor.inputImage
            estimateRequested(currentImageForEstimating)
            return
        }
        currentImageForEstimating = {}
        integrations.loadImage(path, true)
    }

    // The export list of plug-in mode: every open image back to its own file (a RAW input to a DNG
    // file beside it; a DNG input, whatever the case of its name, to itself).
    function generateExportModel() {
        exportModel.clear()
        const images = controlState.loadedImages
        for (let index = 0; index < images.length; ++index) {
            const path = images[index]
            const extension = imageUtils.getExtension(path)
            const exportExtension = imageUtils.getExportExtension(extension, "preserve")
            const inPlace = !extension || exportExtension.toLowerCase() === extension.toLowerCase()
            const filename = inPlace ? path : path.slice(0, path.length - extension.length) + exportExtension
            exportModel.append({
                inputFile: path,
                filename: filename,
                oiioOptions: saveDialog ? saveDialog.getOiioOptions(exportExtension) : ({}),
                controls: controlState.getControls(index),
                status: returnedImages[path] ? "Done" : "Queued"
            })
        }
    }

    function reportInvalidImages(paths) {
        console.log("Invalid images passed:", paths)
        invalidImagesErrorPrompt.detailedText = paths.join("\n")
        invalidImagesErrorPrompt.open()
    }

    readonly property MessageDialog invalidImagesErrorPrompt: MessageDialog {
        text: qsTr("Could not open one or more images due to unsupported file path.")
        informativeText: qsTr("This can happen when characters like ü, æ, ø, å, etc are used. To fix this, you need to turn on worldwide language support in Windows region settings.")
                         + "\n\n" + qsTr("Do you want to open a support article for how to enable worldwide language support?")
        buttons: MessageDialog.Yes | MessageDialog.No
        onButtonClicked: function (button, role) {
            if (button === MessageDialog.Yes)
                Qt.openUrlExternally(hostFlow.invalidImagesArticle)
        }
    }

    Connections {
        target: hostFlow.integrations

        function onPluginImagesAdded(ids, mergingInstance) { hostFlow.imagesAdded(ids, mergingInstance) }
        function onPluginImageLoaded(id, loadedImage) { hostFlow.imageLoaded(id, loadedImage) }
        function onPluginImageSaved(id, requestedId) { hostFlow.imageSaved(id, requestedId) }
        function onPluginImageSavingProgress(id, progress) {
            if (hostFlow.exporter)
                hostFlow.exporter.updateSaveProgress(id, progress)
        }
        function onPluginImageSavingError(id, error) {
            console.error("Could not save image:", id, error)
            if (hostFlow.exporter)
                hostFlow.exporter.imageError(id, error)
        }
        function onTrackEvent(identifier, params) { hostFlow.eventTracker.track(identifier, params) }
        function onInvalidImages(paths) { hostFlow.reportInvalidImages(paths) }
        function onIsPluginModeChanged(isPluginMode) {
            const path = hostFlow.controlState.currentImage
            if (!isPluginMode || !path)
                return
            hostFlow.integrations.currentImage = path
            hostFlow.integrations.loadImage(path, hostFlow.isExportingDng)
        }
    }

    Connections {
        target: hostFlow.intercom
        function onIsServerChanged() { hostFlow.intercom.setExternalEditor(hostFlow.integrations.mergableInstanceKey) }
    }

    // A silent host gets its image back without user action.
    Connections {
        target: hostFlow.imageProcessor
        function onAutoPilotFinished(uid, settings) {
            const data = hostFlow.imageData || {}
            const current = data.uid && data.filepath === hostFlow.controlState.currentImage ? data.uid : ""
            if (hostFlow.integrations.isSilent && uid !== "" && uid === current)
                hostFlow.exportRequested()
        }
    }
}
