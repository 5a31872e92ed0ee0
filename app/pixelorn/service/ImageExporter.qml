import QtQuick
import VImageSettings
import pixelorn
import "../window/usageEvents.js" as UsageEvents

// One export batch: makes each entry's image current, waits for its full-size result, resolves the
// output name and asks for the save; keeps a status per entry and one for the batch. The main window
// connects the signals to the engine, the writer or the host, and reports back.
Item {
    id: _top

    enum Status { Processing = 0, NotStarted = 1, Canceled = 2, Finished = 3, Unknown = 4 }

    // IN
    required property var controlStateRef
    required property var exportModel
    required property var procResult
    required property int procProgress
    required property var procMask
    required property bool canWrite
    // The "uid" of the engine's current input: a result made from another input (an image read or
    // cropped before it) is not saved.
    property string inputUid: ""

    // OUT
    readonly property alias currentItem: _state.currentItem
    readonly property string filterPlaceholderText: "-[ai-filters]"
    readonly property string filterPlaceholderForFilename: baseTheme.richTextColor(filterPlaceholderText, baseTheme.color.base30)
    readonly property int status: _state.done ? ImageExporter.Status.Finished
                                  : _state.canceled ? ImageExporter.Status.Canceled
                                  : _state.currentIndex >= 0 ? ImageExporter.Status.Processing
                                  : _state.currentIndex === -1 ? ImageExporter.Status.NotStarted
                                  : ImageExporter.Status.Unknown
    readonly property bool isExporting: status === ImageExporter.Status.Processing
                                        || status === ImageExporter.Status.Canceled
                                        || status === ImageExporter.Status.Finished

    signal exportFinished(int imagesAuto, int imagesManual)
    signal saveImage(var image, string inputPath, string outputPath, var oiioAttributes)
    signal processorProcFull()
    signal cancelProcessing()
    signal cancelImage(string outputPath)
    signal savingProgressChanged(int index, real progress)

    function reset() {
        _private.run += 1
        _state.currentIndex = -1
        _state.done = false
        _state.canceled = false
        _state.imagesAuto = 0
        _state.imagesManual = 0
    }

    function startExport() {
        _private.run += 1
        _private.reserved = ({})
        _private.inputKeys = []
        for (let i = 0; i < exportModel.count; ++i)
            _private.inputKeys.push(_private.fileKey(exportModel.get(i).inputFile))
        _private.failed = false
        _private.waitingForWriter = false
        _state.currentIndex = 0
        if (_state.currentIndex >= exportModel.count) {
            checkIfDone()
            return
        }
        if (_private.skipIfNothingToDo())
            return
        _private.startCurrent()
    }

    function continueExport() {
        if (status !== ImageExporter.Status.Processing) {
            console.log("Export not continuing because status is", status)
            return
        }
        if (_state.currentIndex < exportModel.count - 1) {
            if (!canWrite) {
                _private.waitingForWriter = true
                _private.setStatus(_state.currentIndex + 1, "Waiting")
                return
            }
            _private.waitingForWriter = false
            _state.currentIndex += 1
            console.log("Continuing export with index", _state.currentIndex)
            if (_private.skipIfNothingToDo()) {
                console.log("Nothing to do, skipping")
                return
            }
            _private.startCurrent()
            return
        }
        console.log("Done processing")
    }

    function cancel() {
        _state.canceled = true
        const index = _state.currentIndex
        if (index < 0 || index >= exportModel.count)
            return
        const entry = exportModel.get(index)
        if (entry.status === "Processing")
            _top.cancelProcessing()
        const name = _private.resolvedName(index, entry.filename)
        // While processing, the entry's name is not yet numbered: an earlier entry's save may hold it.
        if (entry.status !== "Processing" || _private.reserved[_private.fileKey(name)] !== true)
            _top.cancelImage(name)
        _private.setStatus(index, "Canceled")
    }

    function checkIfDone() {
        console.log("Checking if all images are done")
        for (let i = 0; i < exportModel.count; ++i) {
            if (!ExportNaming.isFinalStatus(exportModel.get(i).status))
                return
        }
        console.log("All images exported")
        const finished = !_state.done
        // Done first: the status goes straight from Processing to Finished.
        _state.done = true
        _state.currentIndex = -1
        if (finished && !_private.failed)
            _top.exportFinished(_state.imagesAuto, _state.imagesManual)
    }

    // The writer may save under the next free name when the name asked for was taken meanwhile:
    // `path` is where the save went, `requestedPath` (when given) the name asked for. True when the
    // save is one of this export's.
    function imageSaved(path, requestedPath) {
        const index = _private.saveAnswered(requestedPath || path)
        if (index < 0)
            return false
        if (exportModel.get(index).filename !== path) {
            exportModel.setProperty(index, "filename", path)
            _top.exportModelChanged()
        }
        _private.setStatus(index, "Done")
        checkIfDone()
        return true
    }

    function imageError(path, why) {
        const index = _private.saveAnswered(path)
        if (index < 0)
            return
        _private.failed = true
        _private.setStatus(index, "Error: " + why)
        checkIfDone()
    }

    function updateSaveProgress(path, progress) {
        const index = _private.savingEntry(path)
        console.log("Update save progress:", index, path)
        if (index >= 0)
            _top.savingProgressChanged(index, progress)
    }

    function procError(error) {
        if (status !== ImageExporter.Status.Processing)
            return
        const entry = _state.currentItem
        console.log("Image proc error: " + error, _state.currentIndex, JSON.stringify(entry),
                    entry ? entry.filename : "")
        _private.failed = true
        _private.setStatus(_state.currentIndex, "Error: " + error)
        continueExport()
        checkIfDone()
    }

    onCanWriteChanged: {
        if (canWrite && status === ImageExporter.Status.Processing && _private.waitingForWriter) {
            console.log("Write block lifted, continuing export")
            continueExport()
        }
    }

    onProcResultChanged: _private.resultArrived(procResult)

    QtObject {
        id: _state

        property int currentIndex: -1
        property var currentItem: {
            _top.exportModel // re-read when the model is announced as changed
            return currentIndex >= 0 && _top.exportModel && currentIndex < _top.exportModel.count
                    ? _top.exportModel.get(currentIndex) : undefined
        }
        property bool done: false
        property bool canceled: false
        property int imagesAuto: 0
        property int imagesManual: 0
    }

    QtObject {
        id: _private

        // Counts exports: each start and each reset begins a new one.
        property int run: 0
        // Output path -> the saves asked for under it and not answered yet, each { run, index }, in
        // the order asked: the writer answers every save once, in that order. Paths are compared
        // exactly. A save of an earlier export outlives its export and is still answered.
        property var pendingSaves: new Map()
        // Output files taken by this batch, by fileKey, so that no two entries write one file.
        property var reserved: ({})
        // Each entry's input by fileKey.
        property var inputKeys: []
        property bool failed: false
        property bool waitingForWriter: false

        function saveRequested(path, index) {
            const saves = pendingSaves.get(path) || []
            saves.push({ run: run, index: index })
            pendingSaves.set(path, saves)
        }

        // Takes the answer to the oldest save pending under `path`: its entry, or -1 for a save
        // of an earlier export.
        function saveAnswered(path) {
            const saves = pendingSaves.get(path)
            if (!saves)
                return -1
            const save = saves.shift()
            if (saves.length === 0)
                pendingSaves.delete(path)
            return save.run === run ? save.index : -1
        }

        // The entry whose save is being written under `path`, or -1.
        function savingEntry(path) {
            const saves = pendingSaves.get(path)
            return saves && saves[0].run === run ? saves[0].index : -1
        }

        function setStatus(index, text) {
            if (index < 0 || index >= _top.exportModel.count)
                return
            _top.exportModel.setProperty(index, "status", text)
            _top.exportModelChanged()
        }

        function startCurrent() {
            setStatus(_state.currentIndex, "Processing")
            if (_top.controlStateRef.currentIndex === _state.currentIndex)
                _top.processorProcFull()
            else
                _top.controlStateRef.currentIndex = _state.currentIndex
        }

        // An entry saved before (it went back to the host) is not enhanced again; one without edits
        // is skipped.
        function skipIfNothingToDo() {
            const entry = exportModel.get(_state.currentIndex)
            if (entry.status !== "Done") {
                const controls = entry.controls || {}
                if (controls.autoPilot === VImageSettings.Processing)
                    return false
                const categories = Object.keys(_top.controlStateRef.modelNames)
                if (categories.some(name => controls[name] && controls[name].enabled === true))
                    return false
                setStatus(_state.currentIndex, "Skipped: no edits applied")
            }
            _top.continueExport()
            _top.checkIfDone()
            return true
        }

        function resolvedName(index, filename) {
            const name = filename || ""
            return name.replace(_top.filterPlaceholderForFilename,
                                _top.controlStateRef.getFilterNamesForFilename(index))
        }

        // The characters around the base name in an entry's resolved name: its prefix, and its
        // suffix and filter tags after it. Entries without a prefix or suffix (plug-in mode) have none.
        function prefixLength(entry) {
            return String(entry.prefix || "").length
        }

        function tailLength(index, entry) {
            const tagged = String(entry.filename).indexOf(_top.filterPlaceholderForFilename) >= 0
            const tags = tagged ? _top.controlStateRef.getFilterNamesForFilename(index) : ""
            return String(entry.suffix || "").length + tags.length
        }

        function needsNumbering(entry) {
            if (entry.shouldOverwriteFiles === undefined || entry.shouldOverwriteFiles === null)
                return String(entry.inputFile).toLowerCase() !== String(entry.filename).toLowerCase()
            return !entry.shouldOverwriteFiles
        }

        // The file a path names, however it is spelled (links, "." or ".." in its folder), ignoring
        // case only where its folder's file system does, as memory cards' do.
        function fileKey(path) {
            const identity = osUtils.fileIdentity(String(path))
            return osUtils.ignoresCase(identity) ? identity.toLowerCase() : identity
        }

        // Another entry's input is never written over: it would be lost before it is read, or
        // read back as this result.
        function isAnotherInput(path, index) {
            const key = fileKey(path)
            return inputKeys.some((input, i) => i !== index && input === key)
        }

        function belongsToCurrent(result, entry) {
            const input = result.inputFile || result.filepath || ""
            const uid = result.uid || ""
            return (input === "" || input === entry.inputFile)
                    && (uid === "" || _top.inputUid === "" || uid === _top.inputUid)
        }

        function resultArrived(result) {
            if (_top.status !== ImageExporter.Status.Processing || !result || result["export"] !== true)
                return
            const index = _state.currentIndex
            const entry = exportModel.get(index)
            if (!entry || entry.status !== "Processing" || !belongsToCurrent(result, entry)) {
                console.log("Ignoring a result that is not for export entry", index)
                return
            }
            const original = entry.filename || ""
            let path = resolvedName(index, original)
            const image = result.image === undefined ? null : result.image
            const error = result.error || ""
            console.log("Image proc finished:", index, entry.inputFile, path, error)

            let failure = ""
            if (error !== "") {
                console.error("Error during export proc:", error)
                failure = "Error: Processing Failed"
            } else if (image === null || !imageUtils.isValidVariant(image) || imageUtils.isBlankImage(image)) {
                console.error("Export image is null")
                failure = "Error: Output image doesn't exist"
            } else if (path === "") {
                console.error("No output path specified")
                failure = "Error: Invalid output path"
            }
            if (failure !== "") {
                failed = true
                setStatus(index, failure)
                _top.continueExport()
                _top.checkIfDone()
                return
            }

            const overwrite = !needsNumbering(entry)
            // The name is fitted to the file system's limit only now that its tags and number are known.
            const numbered = ExportNaming.numberedPath(path, candidate =>
                reserved[fileKey(candidate)] === true || isAnotherInput(candidate, index)
                || (!overwrite && osUtils.fileExists(candidate)),
                prefixLength(entry), tailLength(index, entry), (base, rest) => imageUtils.baseFitting(base, rest))
            if (numbered !== path)
                console.log("Image exists but overwriting disabled. Attempting save with new filename as:", numbered)
            path = numbered
            reserved[fileKey(path)] = true
            if (path !== original) {
                exportModel.setProperty(index, "filename", path)
                _top.exportModelChanged()
            }
            saveRequested(path, index)
            // A file another program saves under the name meanwhile is kept: the writer then
            // saves under the next free name.
            _top.saveImage(image, entry.inputFile, path, Object.assign({}, entry.oiioOptions, { "overwrite": overwrite }))
            setStatus(index, "Saving")

            const inputPath = _top.controlStateRef.loadedImages[index]
            maybeTrackAutopilotDisabledImage(inputPath)
            if (_top.controlStateRef.isModifiedFromAutopilot(inputPath))
                _state.imagesManual += 1
            else
                _state.imagesAuto += 1
            _top.continueExport()
        }

        // Usage events stay on this machine and never carry an image key.
        function maybeTrackAutopilotDisabledImage(url) {
            if (vIntegrations.isPluginMode || !_top.controlStateRef.isFileUploadable(url))
                return
            if (!_top.controlStateRef.isModifiedFromAutopilot(url) && !_top.controlStateRef.isSubjectModified(url))
                return
            const data = {
                "app": appContext.appName,
                "app_version": appContext.appVersion,
                "os": UsageEvents.operatingSystem(appContext.isWindows, appContext.isMac, osUtils.operatingSystemVersion()),
                "settings": _top.controlStateRef.currentControls,
            }
            console.log("Sent 'Image Saved - Auto Disabled' event: " + JSON.stringify(data))
            eventTracker.track("Image Saved - Auto Disabled", data)
        }
    }
}
