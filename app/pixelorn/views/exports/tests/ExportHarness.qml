import QtQuick
import VControls
import VImageIO
import VImageSettings
import VImageUtils
import OSUtils
import pixelorn

// What the main window gives the export dialog and queue: the settings, the settings model, the
// real reader and writer, and an engine stand-in whose full-size result is the image as read.
Item {
    id: harness

    property alias controlState: settingsModel
    property alias dialog: saveDialog
    property alias exporter: imageExporter
    property alias writer: imageWriter
    property alias settings: mainSettings
    property var savedSizes: ({})

    width: 1200
    height: 720

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }

    QtObject {
        id: mainSettings
        property bool autoCloseImages: false
        property string savePrefix: ""
        property string saveSuffix: "-varnel"
        property bool saveAppendFilters: true
        property bool saveAllowOverwrite: false
        property string saveFolderValue: "preserve"
        property string saveImageFormat: "preserve"
        property int saveJpegQuality: 95
        property int savePngCompression: 2
        property string savePngBitDepth: "16"
        property string saveTiffCompression: "zip"
        property string saveTiffBitDepth: "16"
    }

    QtObject {
        id: eventTracker
        property var events: []
        function track(name, data) { events = events.concat([{ name: name, data: data }]) }
    }

    VControls {
        id: settingsModel
        autopilotUpscalingType: "none"
        modelParamInfo: ({ "Sharpen": { "Standard": {} }, "Denoise": { "Normal": {} } })
    }

    VImageReader { id: imageReader }
    VImageWriter { id: imageWriter }
    QtObject { id: engine; property var procResult: ({}) }

    ImageExporter {
        id: imageExporter
        controlStateRef: settingsModel
        exportModel: saveDialog.exportModel
        procResult: engine.procResult
        procProgress: 0
        procMask: null
        canWrite: imageWriter.canWrite
        onProcessorProcFull: harness.deliverIfLoaded()
        onSaveImage: (image, inputPath, outputPath, options) =>
                     imageWriter.saveImage(image, inputPath, outputPath, imageReader.imagedata, options)
        onCancelImage: path => imageWriter.cancelExport(path)
    }

    ExportDialog {
        id: saveDialog
        controlState: settingsModel
        imageExporter: imageExporter
        imageWriter: imageWriter
        integrationsConnection: null
    }

    function deliverIfLoaded() {
        const data = imageReader.imagedata
        if (!imageExporter.isExporting || !data || data.filepath !== settingsModel.currentImage || !data.image)
            return
        engine.procResult = { "export": true, "image": data.image, "error": "", "filepath": data.filepath }
    }

    Connections {
        target: settingsModel
        function onCurrentIndexChanged() {
            imageReader.filepath = settingsModel.currentImage
        }
    }

    Connections {
        target: imageReader
        function onImagedataChanged() { harness.deliverIfLoaded() }
        function onErrorChanged() {
            if (imageReader.error !== "" && imageExporter.isExporting)
                imageExporter.procError("Could not read image")
        }
    }

    Connections {
        target: imageWriter
        function onImageSaved(path, size, requestedPath) {
            const sizes = Object.assign({}, harness.savedSizes)
            sizes[path] = size
            harness.savedSizes = sizes
            if (imageExporter.imageSaved(path, requestedPath))
                saveDialog.setActualFileSize(path, size)
        }
        function onErrorSaving(path, why) {
            imageExporter.imageError(path, why)
        }
    }

    // Opens the images with Sharpen enabled on each.
    function openSharpened(paths) {
        settingsModel.reset()
        settingsModel.loadImages(paths)
        for (let i = 0; i < paths.length; ++i) {
            settingsModel.currentIndex = i
            settingsModel.setAutoPilotStatus(VImageSettings.On)
            settingsModel.setParams("Sharpen", { "enabled": true, "params": { "strength": 40 } })
        }
        settingsModel.currentIndex = 0
    }
}
