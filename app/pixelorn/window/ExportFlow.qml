import QtQuick
import pixelorn
import "usageEvents.js" as UsageEvents

// The window's side of exporting: the export queue and dialog, how each result is handed to the
// writer or the host, the writer's answers and the file-size estimates. It acts only on the
// objects it is given, so the window wires the real ones and tests wire recording stand-ins.
Item {
    id: _top

    // IN
    required property QtObject controlState
    required property QtObject imageProcessor
    required property QtObject imageReader
    required property QtObject imageWriter
    // Which size estimates are awaited, and whether an answer still fits the export settings.
    required property QtObject fileSizeEstimates
    required property QtObject editingFlow
    // The current image map.
    property var imageData: ({})
    // The host's export list and its builder in plug-in mode.
    property var integrationsConnection: null
    // Shows the current image's size estimate; may be absent.
    property var rightPanel: null
    // The current image was developed from a RAW file elsewhere.
    property bool currentImageFromRaw: false

    // OUT
    readonly property alias imageExporter: imageExporter
    readonly property alias saveDialog: saveDialog
    readonly property bool isSaving: saveDialog.visible
    readonly property bool isExporting: imageExporter.isExporting
    readonly property bool isExportingDng: imageExporter.isExportingDng

    // The open work was exported: the window may close without asking.
    signal workExported()
    // Every image went back to the host: the window closes.
    signal closeRequested()

    function showSaveDialog() {
        saveDialog.show()
        console.info("Export dialog shown, plug-in mode:", vIntegrations.isPluginMode)
        if (!vIntegrations.isPluginMode)
            return
        console.info("Save started from plugin")
        integrationsConnection.generateExportModel()
        imageExporter.startExport()
    }

    // Asks the writer for the output size of `data` with the current export settings.
    function estimateFileSizeRequest(data) {
        fileSizeEstimates.request(data)
    }

    anchors.fill: parent

    ImageExporter {
        id: imageExporter

        // The current entry is written as DNG.
        readonly property bool isExportingDng: !!currentItem && String(currentItem.filename).toLowerCase().endsWith("dng")
        // Saved in this export: TIFF or JPEG inputs developed from RAW files, and DNG files.
        property int convertedRAWCount: 0
        property int dngExports: 0

        controlStateRef: _top.controlState
        exportModel: vIntegrations.isPluginMode && _top.integrationsConnection
                     ? _top.integrationsConnection.exportModel : saveDialog.exportModel
        procResult: _top.imageProcessor.procResult
        procProgress: _top.imageProcessor.progress * 100
        procMask: _top.editingFlow.mask
        canWrite: _top.imageWriter.canWrite
        inputUid: _top.imageData && _top.imageData.uid ? _top.imageData.uid : ""

        onProcessorProcFull: _top.editingFlow.procFull()
        onSaveImage: (image, inputPath, outputPath, oiioAttributes) =>
                     _private.save(image, inputPath, outputPath, oiioAttributes || {})
        onExportFinished: (imagesAuto, imagesManual) => _private.exportFinished(imagesAuto, imagesManual)
        onStatusChanged: _private.statusChanged()
        onCancelProcessing: {
            console.info("Canceling due to export canceled")
            _top.imageProcessor.cancelProc()
        }
        onCancelImage: function (path) {
            console.info("Canceling image: " + path)
            if (vIntegrations.isPluginMode)
                vIntegrations.cancelSave(path)
            else
                _top.imageWriter.cancelExport(path)
        }
    }

    ExportDialog {
        id: saveDialog
        objectName: "saveDialog"

        controlState: _top.controlState
        imageExporter: imageExporter
        imageWriter: _top.imageWriter
        integrationsConnection: _top.integrationsConnection

        onEstimateFileSize: imageData => _top.estimateFileSizeRequest(imageData)
        onSaveOptionsChanged: {
            if (_top.rightPanel)
                _top.rightPanel.updateFileSizeEstimate(0)
            _top.estimateFileSizeRequest(_top.imageData)
        }
    }

    Connections {
        target: _top.imageWriter

        function onImageSaved(path, size, requestedPath) {
            console.info("Successfully saved image", path, size)
            // First, so that the entry is named as saved when its size is looked up; a save left
            // over from an earlier export sizes no row of this one.
            if (imageExporter.imageSaved(path, requestedPath))
                saveDialog.setActualFileSize(path, size)
        }
        function onWriteProgress(path, progress) {
            console.info("Writing progress changed: " + path, progress)
            imageExporter.updateSaveProgress(path, progress)
        }
        function onErrorSaving(path, why) {
            console.error("Could not save image:", why)
            // Every answer reaches the queue: it tells its own saves from an earlier export's.
            imageExporter.imageError(path, why)
            saveDialog.fileSizeError = why
            if (!_top.fileSizeEstimates.settle(path))
                return
            saveDialog.fileSizeEstimateError(path, why)
            if (path === _top.controlState.currentImage && _top.rightPanel)
                _top.rightPanel.fileSizeEstimateError(why)
        }
        function onFileSizeEstimated(id, extension, saveOptions, fileSize) {
            _top.fileSizeEstimates.settle(id, { extension: extension, options: saveOptions, fileSize: fileSize })
            _private.showFileSizeEstimate(id, extension, saveOptions, fileSize)
        }
        function onMissingCameraInfo(make, model) {
            eventTracker.track("Missing Camera Info", {
                "app": appContext.appName, "app_version": appContext.appVersion, "make": make, "model": model })
        }
    }

    Connections {
        target: _top.fileSizeEstimates

        function onAnsweredAgain(path, extension, options, fileSize) {
            _private.showFileSizeEstimate(path, extension, options, fileSize)
        }
    }

    Connections {
        target: _top.editingFlow

        function onExportReadFailed(message) {
            imageExporter.procError(message)
        }
    }

    Connections {
        target: _top.imageProcessor

        function onProcError(message) {
            if (_top.isExporting)
                imageExporter.procError(message)
        }
    }

    QtObject {
        id: _private

        function showFileSizeEstimate(path, extension, options, fileSize) {
            console.info("Updating file size for", path, "as", extension, "with", JSON.stringify(options), "to", fileSize)
            saveDialog.updateFileSizeEstimate(path, extension, options, fileSize)
            // Dropped when the format or the options changed since it was asked.
            if (path === _top.controlState.currentImage && _top.rightPanel
                    && _top.fileSizeEstimates.matchesCurrentSettings(path, extension, options))
                _top.rightPanel.updateFileSizeEstimate(fileSize)
        }

        function save(image, inputPath, outputPath, options) {
            const input = inputPath.toLowerCase()
            if (["tif", "tiff", "jpg", "jpeg"].some(extension => input.endsWith(extension)) && _top.currentImageFromRaw)
                imageExporter.convertedRAWCount += 1
            if (outputPath.toLowerCase().endsWith("dng"))
                imageExporter.dngExports += 1
            if (vIntegrations.isPluginMode) {
                console.info("Saving image via VIntegrations:", inputPath, outputPath)
                vIntegrations.saveImage(image, inputPath, outputPath, _top.imageData, options)
                return
            }
            _top.imageWriter.saveImage(image, inputPath, outputPath, _top.imageData, options)
        }

        function exportFinished(imagesAuto, imagesManual) {
            _top.workExported()
            eventTracker.track("Export Finished", UsageEvents.withWindowKeys({
                "images_total": _top.controlState.loadedImages.length,
                "images_auto": imagesAuto,
                "images_manual": imagesManual,
                "converted_raw_count": imageExporter.convertedRAWCount,
                "is_raw_export": imageExporter.dngExports,
                "cropped_total": _top.controlState.totalCropped()
            }, UsageEvents.windowKeys(appContext, osUtils, vIntegrations)))
        }

        // Every open image went back to the host; one handed over during the save has no entry yet.
        function allReturned() {
            const model = imageExporter.exportModel
            const returned = new Set()
            for (let i = 0; i < model.count; ++i) {
                const entry = model.get(i)
                if (entry.status === "Done")
                    returned.add(entry.inputFile)
            }
            return _top.controlState.loadedImages.every(path => returned.has(path))
        }

        function statusChanged() {
            const status = imageExporter.status
            // The counters belong to one export; the finished event still reads them.
            if (status === ImageExporter.Status.Processing) {
                imageExporter.convertedRAWCount = 0
                imageExporter.dngExports = 0
            }
            // Handled once the queue has settled: it clears its current entry after turning
            // Finished, and the camera-profile state wanted follows that entry.
            if (status === ImageExporter.Status.Finished)
                Qt.callLater(exportEnded)
        }

        function exportEnded() {
            if (imageExporter.status !== ImageExporter.Status.Finished)
                return
            if (vIntegrations.isPluginMode && allReturned()) {
                _top.workExported()
                _top.closeRequested()
                return
            }
            // Back to the camera-profile state of editing, when the export read it without; a map
            // that does not say is taken as it is.
            const applied = _top.imageData ? _top.imageData.applyCameraProfile : undefined
            if (applied !== undefined && applied !== _top.imageReader.applyCameraProfile) {
                const path = _top.controlState.currentImage
                if (vIntegrations.isPluginMode)
                    vIntegrations.loadImage(path, false)
                else
                    _top.editingFlow.loadImage(path, true)
                return
            }
            // The export went through the images without estimates: the one shown gets its own again.
            if (_top.rightPanel)
                _top.rightPanel.updateFileSizeEstimate(0)
            _top.estimateFileSizeRequest(_top.imageData)
            _top.editingFlow.procCurrentRoi()
        }
    }
}
