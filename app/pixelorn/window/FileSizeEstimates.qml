import QtQuick
import pixelorn

// The writer's output-size estimates: which images wait for one (each path once, gone on any
// answer), with which extension and options they are asked, and whether an answer still matches
// the current export settings.
QtObject {
    id: _top

    // IN
    required property QtObject imageWriter
    required property QtObject imageUtils
    property bool pluginMode: false
    // The export dialog's format: "preserve" or an extension.
    property string exportFormat: "preserve"
    // The writer options for an extension, as the export dialog chooses them.
    property var optionsFor: extension => ({})

    // OUT: the paths whose estimate was asked and not answered yet.
    property var paths: []

    function extensionFor(path) {
        if (pluginMode || exportFormat === "preserve")
            return imageUtils.getExportExtension(imageUtils.getExtension(path), "preserve")
        return exportFormat
    }

    // Asks the writer for the output size of one image map.
    function request(imageData) {
        const path = imageData ? imageData.filepath : undefined
        if (!path)
            return
        const extension = extensionFor(path)
        if (paths.indexOf(path) < 0)
            paths = paths.concat([path])
        imageWriter.estimateFileSize(imageData, extension, optionsFor(extension))
    }

    // An answer for `path` arrived, an estimate or an error; true when an estimate was awaited.
    function settle(path) {
        if (paths.indexOf(path) < 0)
            return false
        paths = paths.filter(waiting => waiting !== path)
        return true
    }

    // Whether an estimate made with `extension` and `options` matches what an export of `path`
    // would write now.
    function matchesCurrentSettings(path, extension, options) {
        return extension === extensionFor(path) && ExportNaming.sameOptions(options, optionsFor(extension))
    }
}
