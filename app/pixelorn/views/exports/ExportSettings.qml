import QtQuick
import ListSettings
import pixelorn

// The export settings of this run: taken from the stored settings, changed by the export dialog's
// controls and stored again on Save (`remember`). The writer options, the output names and the
// size estimates read them here, so the dialog's controls are made only when it first opens.
QtObject {
    id: _top

    // IN
    property bool pluginMode: false

    property string prefix: mainSettings.savePrefix
    property string suffix: mainSettings.saveSuffix
    property bool allowOverwrite: mainSettings.saveAllowOverwrite
    // The location chosen: a folder, or "preserve" for each input's own.
    property string folder: _private.initialFolder()
    property string format: _private.known(formats, mainSettings.saveImageFormat)
    property real jpegQuality: Math.min(100, Math.max(1, mainSettings.saveJpegQuality))
    property real pngCompression: Math.min(9, Math.max(0, mainSettings.savePngCompression))
    property string tiffCompression: _private.known(tiffCompressions, mainSettings.saveTiffCompression)
    property string pngDepth: _private.known(bitDepths, mainSettings.savePngBitDepth)
    property string tiffDepth: _private.known(bitDepths, mainSettings.saveTiffBitDepth)

    // OUT
    readonly property string currentImageFormat: pluginMode ? "preserve" : format
    readonly property string currentOutputPath: folder === "" || folder === "browse" ? "preserve" : folder
    // 16-bit goes with ZIP compression: with LZW both depths are 8-bit.
    readonly property string pngBitDepth: tiffCompression === "lzw" ? "8" : pngDepth
    readonly property string tiffBitDepth: tiffCompression === "lzw" ? "8" : tiffDepth
    // Overwriting is offered only for names that would be the inputs' own.
    readonly property bool overwriteOffered: prefix === "" && suffix === "" && !mainSettings.saveAppendFilters
    readonly property bool shouldOverwriteFiles: !pluginMode && overwriteOffered && allowOverwrite
    // The locations offered: the stored folders that still exist, "preserve" and "browse".
    property var folderList: ExportNaming.existingFolders(
        _private.folderStore.read("outputFolderList", ExportNaming.defaultFolderList), path => osUtils.fileExists(path))

    readonly property var formats: [
        { "text": "Preserve Input Format", "value": "preserve" }, { "text": "JPEG", "value": "jpeg" },
        { "text": "PNG", "value": "png" }, { "text": "TIFF", "value": "tiff" }, { "text": "DNG", "value": "dng" }]
    readonly property var tiffCompressions: [
        { "text": "ZIP", "value": "zip" }, { "text": "LZW", "value": "lzw" }, { "text": "None", "value": "none" }]
    readonly property var bitDepths: [{ "text": "16-bit", "value": "16" }, { "text": "8-bit", "value": "8" }]

    // The format or its options changed: estimates made before no longer hold.
    signal optionsChanged()

    function getOiioOptions(extension) {
        return ExportNaming.writerOptions(extension, {
            format: currentImageFormat, jpegQuality: jpegQuality, pngCompression: pngCompression,
            pngBitDepth: pngBitDepth, tiffCompression: tiffCompression, tiffBitDepth: tiffBitDepth })
    }

    function remember() {
        mainSettings.savePrefix = prefix
        mainSettings.saveSuffix = suffix
        mainSettings.saveAllowOverwrite = shouldOverwriteFiles
        mainSettings.saveImageFormat = currentImageFormat
        mainSettings.saveFolderValue = currentOutputPath
        mainSettings.saveJpegQuality = jpegQuality >= 50 ? jpegQuality : 95
        mainSettings.savePngCompression = pngCompression
        mainSettings.savePngBitDepth = pngBitDepth
        mainSettings.saveTiffCompression = tiffCompression
        mainSettings.saveTiffBitDepth = tiffBitDepth
    }

    // A folder chosen in the folder dialog joins the list and becomes the location.
    function addFolder(path) {
        const list = ExportNaming.withBrowsedFolder(folderList, path)
        if (mainSettings.saveFolderValue === path)
            mainSettings.saveFolderValue = ""
        _private.folderStore.write("outputFolderList", list)
        folderList = list
        mainSettings.saveFolderValue = path
        folder = path
    }

    onCurrentImageFormatChanged: optionsChanged()
    onJpegQualityChanged: optionsChanged()
    onPngCompressionChanged: optionsChanged()
    onPngBitDepthChanged: optionsChanged()
    onTiffCompressionChanged: optionsChanged()
    onTiffBitDepthChanged: optionsChanged()

    readonly property QtObject _private: QtObject {
        readonly property ListSettings folderStore: ListSettings {}

        // `value` when `choices` hold it, else the first choice's.
        function known(choices, value) {
            return choices.some(choice => choice.value === value) ? value : choices[0].value
        }

        function initialFolder() {
            const usable = ExportNaming.usableFolderValue(mainSettings.saveFolderValue, path => osUtils.fileExists(path))
            return known(_top.folderList, usable)
        }
    }
}
