import QtQuick
import pixelorn

// The writer's output-size estimates: which images wait for one (each path once, gone on any
// answer), with which extension and options they are asked, and whether an answer still matches
// the current export settings. A read image is estimated once per format and options: asked
// again, its answer is given again (`answeredAgain`) or, still on its way, awaited.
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
    // While true, requests wait (the last of each path) and are asked once it turns false.
    property bool held: false

    // OUT: the paths whose estimate was asked and not answered yet.
    property var paths: []

    // The answer to an earlier request like this one.
    signal answeredAgain(string path, string extension, var options, real fileSize)

    // The extension the export writes for `path`, as its output name has it (a picture that is not
    // RAW is written as TIFF when DNG is chosen).
    function extensionFor(path) {
        return ExportNaming.exportExtension(imageUtils.getExtension(path), pluginMode ? "preserve" : exportFormat,
                                            imageUtils.rawFileFormats())
    }

    // Asks the writer for the output size of one image map.
    function request(imageData) {
        const path = imageData ? imageData.filepath : undefined
        if (!path)
            return
        const extension = extensionFor(path)
        const options = optionsFor(extension)
        const uid = imageData.uid || ""
        const last = _private.asked[path]
        if (uid !== "" && last && last.uid === uid && last.extension === extension
                && ExportNaming.sameOptions(last.options, options)) {
            if (last.fileSize !== undefined)
                answeredAgain(path, extension, options, last.fileSize)
            return
        }
        // A held request that another replaces is never asked.
        const earlier = last && last.fileSize === undefined && !(held && _private.waiting[path]) ? last.outstanding : 0
        _private.asked[path] = { uid: uid, extension: extension, options: options, fileSize: undefined,
                                 outstanding: earlier + 1 }
        if (paths.indexOf(path) < 0)
            paths = paths.concat([path])
        if (held) {
            _private.waiting[path] = { imageData: imageData, extension: extension, options: options }
            return
        }
        imageWriter.estimateFileSize(imageData, extension, options)
    }

    // An answer arrived for `path`: `answer` ({ extension, options, fileSize }) for an estimate,
    // none for an error. True when an estimate was awaited.
    function settle(path, answer) {
        const last = _private.asked[path]
        if (last && !answer) {
            delete _private.asked[path]
        } else if (last) {
            last.outstanding = Math.max(0, last.outstanding - 1)
            // Only the last request's answer is kept: an earlier one may be of another read.
            if (last.outstanding === 0 && last.extension === answer.extension
                    && ExportNaming.sameOptions(last.options, answer.options))
                last.fileSize = answer.fileSize
        }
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

    onHeldChanged: {
        if (held)
            return
        const waiting = _private.waiting
        _private.waiting = ({})
        for (const path in waiting)
            imageWriter.estimateFileSize(waiting[path].imageData, waiting[path].extension, waiting[path].options)
    }

    readonly property QtObject _private: QtObject {
        // Path -> the last request asked: { uid, extension, options, fileSize once answered,
        // outstanding: requests of the path not answered yet }.
        property var asked: ({})
        // Path -> the request held back.
        property var waiting: ({})
    }
}
