import QtQuick
import QtTest
import VControls
import VImageSettings
import pixelorn

Item {
    id: root

    BaseTheme { id: baseTheme; needScaling: false }

    QtObject {
        id: osUtils
        property var existing: []
        function fileExists(path) { return existing.indexOf(path) >= 0 }
        // Folder links as link -> target: a path through one names the file in the target.
        property var folderLinks: ({})
        function fileIdentity(path) {
            for (const link in folderLinks) {
                if (path.startsWith(link + "/"))
                    return folderLinks[link] + path.substring(link.length)
            }
            return path
        }
        // Folders on a file system that ignores the case of names.
        property var caseFoldingFolders: []
        function ignoresCase(path) { return caseFoldingFolders.some(folder => path.startsWith(folder + "/")) }
        function operatingSystemVersion() { return "12" }
    }
    QtObject {
        id: imageUtils
        function isValidVariant(value) { return value !== undefined && value !== null }
        // Results here are texts; "empty" stands for an image handle without pixels.
        function isBlankImage(value) { return value === "empty" }
        // Names here are short.
        function baseFitting(base, rest) { return base }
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

    ListModel { id: exportModel }

    // A settings model whose one image is an edited RAW file small enough to be reported.
    QtObject {
        id: rawControls
        property int currentIndex: 0
        readonly property var loadedImages: ["/in/photo.cr2"]
        readonly property var modelNames: ({ "Sharpen": ["Standard"] })
        readonly property var currentControls: ({ "Sharpen": { "enabled": true } })
        function getFilterNamesForFilename(index) { return "-sharpen" }
        function isFileUploadable(path) { return true }
        function isModifiedFromAutopilot(path) { return true }
        function isSubjectModified(path) { return false }
    }
    ListModel { id: rawModel }
    ImageExporter {
        id: rawExporter
        controlStateRef: rawControls
        exportModel: rawModel
        procResult: ({})
        procProgress: 0
        procMask: null
        canWrite: true
    }
    ListModel { id: pluginModel }

    ImageExporter {
        id: exporter
        controlStateRef: settingsModel
        exportModel: exportModel
        procResult: ({})
        procProgress: 0
        procMask: null
        canWrite: true
    }

    SignalSpy { id: saveSpy; target: exporter; signalName: "saveImage" }
    SignalSpy { id: procFullSpy; target: exporter; signalName: "processorProcFull" }
    SignalSpy { id: finishedSpy; target: exporter; signalName: "exportFinished" }
    SignalSpy { id: cancelImageSpy; target: exporter; signalName: "cancelImage" }
    SignalSpy { id: cancelProcSpy; target: exporter; signalName: "cancelProcessing" }
    SignalSpy { id: indexSpy; target: settingsModel; signalName: "currentIndexChanged" }
    SignalSpy { id: progressSpy; target: exporter; signalName: "savingProgressChanged" }

    TestCase {
        name: "ImageExporter"

        // A plug-in test that fails midway leaves no plug-in entries behind. The writer answers
        // every save: those a test left unanswered are answered once it ended.
        function cleanup() {
            exporter.exportModel = exportModel
            pluginModel.clear()
            exporter.reset()
            for (const path of savedPaths())
                exporter.imageError(path, "Export canceled")
        }

        // Loads the inputs; `sharpened` lists the indexes whose Sharpen filter is on.
        function setUp(inputs, sharpened, outputs, overwrite) {
            settingsModel.reset()
            settingsModel.loadImages(inputs)
            for (const i of sharpened) {
                settingsModel.currentIndex = i
                settingsModel.setAutoPilotStatus(VImageSettings.On)
                settingsModel.setParams("Sharpen", { "enabled": true, "params": { "strength": 40 } })
            }
            for (let i = 0; i < inputs.length; ++i) {
                if (sharpened.indexOf(i) < 0) {
                    settingsModel.currentIndex = i
                    settingsModel.setAutoPilotStatus(VImageSettings.On)
                }
            }
            settingsModel.currentIndex = 0
            exportModel.clear()
            for (let i = 0; i < inputs.length; ++i)
                exportModel.append({ inputFile: inputs[i], filename: outputs[i], oiioOptions: { "Compression": "jpeg:95" },
                                     controls: settingsModel.getControls(i), shouldOverwriteFiles: !!overwrite,
                                     status: "Queued" })
            osUtils.existing = []
            osUtils.folderLinks = {}
            osUtils.caseFoldingFolders = []
            exporter.canWrite = true
            exporter.reset()
            for (const spy of [saveSpy, procFullSpy, finishedSpy, cancelImageSpy, cancelProcSpy, indexSpy, progressSpy])
                spy.clear()
        }

        function deliver(extra) {
            exporter.procResult = Object.assign({ "export": true, "image": "result", "error": "" }, extra || {})
        }

        function statuses() {
            const list = []
            for (let i = 0; i < exportModel.count; ++i)
                list.push(exportModel.get(i).status)
            return list
        }

        function savedPaths() {
            return saveSpy.signalArguments.map(args => args[2])
        }

        function test_everyEntrySkipped() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            compare(statuses(), ["Skipped: no edits applied", "Skipped: no edits applied"])
            compare(exporter.status, ImageExporter.Status.Finished)
            verify(exporter.isExporting)
            compare(finishedSpy.count, 1)
            compare(Array.from(finishedSpy.signalArguments[0]), [0, 0])
            compare(saveSpy.count, 0)
        }

        function test_batchSavesEveryEntryInOrder() {
            const placeholder = exporter.filterPlaceholderForFilename
            setUp(["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], [0, 2],
                  ["/out/a" + placeholder + ".jpg", "/out/b.jpg", "/out/c" + placeholder + ".jpg"])
            exporter.startExport()
            compare(procFullSpy.count, 1, "the first entry is current: processed at once")
            compare(indexSpy.count, 0)
            compare(statuses()[0], "Processing")
            deliver({ "export": false })
            compare(saveSpy.count, 0, "preview results are ignored")
            deliver()
            compare(statuses(), ["Saving", "Skipped: no edits applied", "Processing"])
            compare(settingsModel.currentIndex, 2)
            deliver()
            compare(savedPaths(), ["/out/a-sharpen.jpg", "/out/c-sharpen.jpg"])
            compare(exportModel.get(0).filename, "/out/a-sharpen.jpg")
            compare(finishedSpy.count, 0, "saves still pending")
            verify(exporter.status === ImageExporter.Status.Processing)

            exporter.imageSaved("/out/c-sharpen.jpg")
            compare(statuses(), ["Saving", "Skipped: no edits applied", "Done"])
            exporter.imageSaved("/out/a-sharpen.jpg")
            compare(exporter.status, ImageExporter.Status.Finished)
            compare(finishedSpy.count, 1)
            compare(Array.from(finishedSpy.signalArguments[0]), [0, 2], "edited without Autopilot settings: manual")
        }

        // Entries that went back to the host in an earlier save stay Done and are not enhanced again.
        function test_entriesAlreadyDoneAreNotEnhancedAgain() {
            setUp(["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], [0, 1, 2], ["/out/a.jpg", "/out/b.jpg", "/out/c.jpg"])
            exportModel.setProperty(0, "status", "Done")
            exportModel.setProperty(2, "status", "Done")
            exporter.startExport()
            compare(statuses(), ["Done", "Processing", "Done"])
            compare(settingsModel.currentIndex, 1)
            deliver()
            compare(savedPaths(), ["/out/b.jpg"])
            exporter.imageSaved("/out/b.jpg")
            compare(statuses(), ["Done", "Done", "Done"])
            compare(exporter.status, ImageExporter.Status.Finished)
            compare(finishedSpy.count, 1)
            compare(finishedSpy.signalArguments[0][0] + finishedSpy.signalArguments[0][1], 1)
        }

        function test_namesAreNumberedAndReserved() {
            setUp(["/in/a.jpg", "/in/a.png", "/in/A.jpg", "/in/v1.2/b"], [0, 1, 2, 3],
                  ["/out/a.jpg", "/out/a.jpg", "/out/A.jpg", "/out/v1.2/b"])
            osUtils.existing = ["/out/a.jpg", "/out/v1.2/b"]
            exporter.startExport()
            for (let i = 0; i < 4; ++i)
                deliver()
            compare(savedPaths(), ["/out/a-2.jpg", "/out/a-3.jpg", "/out/A.jpg", "/out/v1.2/b-2"])
            exporter.imageSaved("/out/A.jpg")
            exporter.imageSaved("/out/a-3.jpg")
            exporter.imageSaved("/out/v1.2/b-2")
            exporter.imageSaved("/out/a-2.jpg")
            compare(statuses(), ["Done", "Done", "Done", "Done"])
        }

        function test_overwritingEntriesStillReserveNames_data() {
            return [
                { tag: "same name", inputs: ["/in/a.jpg", "/in/a.png"], outputs: ["/out/a.jpg", "/out/a.jpg"],
                  links: {}, saved: ["/out/a.jpg", "/out/a-2.jpg"] },
                { tag: "same file through a folder link", inputs: ["/in/a.jpg", "/in/b.jpg"],
                  outputs: ["/out/x.jpg", "/link/x.jpg"], links: { "/link": "/out" },
                  saved: ["/out/x.jpg", "/link/x-2.jpg"] },
            ]
        }

        function test_overwritingEntriesStillReserveNames(data) {
            setUp(data.inputs, [0, 1], data.outputs, true)
            osUtils.existing = [data.outputs[0]]
            osUtils.folderLinks = data.links
            exporter.startExport()
            deliver()
            deliver()
            compare(savedPaths(), data.saved)
        }

        // Overwriting replaces an entry's own input, never another entry's.
        function test_overwritingSparesTheOtherEntriesInputs_data() {
            return [
                { tag: "same folder ignoring case", inputs: ["/in/b/PHOTO.jpg", "/in/a/photo.jpg"],
                  outputs: ["/in/a/PHOTO.jpg", "/in/a/photo.jpg"], links: {}, caseFolding: ["/in/a"],
                  saved: ["/in/a/PHOTO-2.jpg", "/in/a/photo.jpg"] },
                { tag: "names differing in case in a case-sensitive folder",
                  inputs: ["/in/b/PHOTO.jpg", "/in/a/photo.jpg"], outputs: ["/in/a/PHOTO.jpg", "/in/a/photo.jpg"],
                  links: {}, caseFolding: [], saved: ["/in/a/PHOTO.jpg", "/in/a/photo.jpg"] },
                { tag: "output folder linked to the inputs' folder", inputs: ["/in/a.png", "/in/a.jpg"],
                  outputs: ["/link/a.jpg", "/link/a.jpg"], links: { "/link": "/in" }, caseFolding: [],
                  saved: ["/link/a-2.jpg", "/link/a.jpg"] },
            ]
        }

        function test_overwritingSparesTheOtherEntriesInputs(data) {
            setUp(data.inputs, [0, 1], data.outputs, true)
            osUtils.existing = data.inputs
            osUtils.folderLinks = data.links
            osUtils.caseFoldingFolders = data.caseFolding
            exporter.startExport()
            deliver()
            deliver()
            compare(savedPaths(), data.saved)
        }

        // The writer saves under the next free name when the name asked for was taken meanwhile.
        function test_saveUnderAnotherNameEndsItsEntry() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            deliver()
            deliver()
            exporter.imageSaved("/out/a-1.jpg", "/out/a.jpg")
            compare(statuses(), ["Done", "Saving"])
            compare(exportModel.get(0).filename, "/out/a-1.jpg")
            exporter.imageSaved("/out/b.jpg", "/out/b.jpg")
            compare(exportModel.get(1).filename, "/out/b.jpg")
            compare(exporter.status, ImageExporter.Status.Finished)
        }

        function test_pluginEntries() {
            setUp(["/host/a.cr2", "/host/b.jpg"], [0, 1], ["/host/a.dng", "/host/b.jpg"])
            osUtils.existing = ["/host/a.dng", "/host/b.jpg"]
            // Plug-in entries carry no overwrite role.
            pluginModel.append({ inputFile: "/host/a.cr2", filename: "/host/a.dng", oiioOptions: {},
                                 controls: settingsModel.getControls(0), status: "Queued" })
            pluginModel.append({ inputFile: "/host/b.jpg", filename: "/host/b.jpg", oiioOptions: {},
                                 controls: settingsModel.getControls(1), status: "Queued" })
            exporter.exportModel = pluginModel
            exporter.startExport()
            deliver()
            deliver()
            compare(savedPaths(), ["/host/a-2.dng", "/host/b.jpg"])
            exporter.exportModel = exportModel
        }

        // The writer is told whether the save may replace a file: one that another program saves
        // under the chosen name meanwhile is kept unless the entry means to overwrite.
        function test_saveTellsTheWriterWhetherToOverwrite_data() {
            return [
                { tag: "overwriting off", plugin: false, input: "/in/a.jpg", output: "/out/a.jpg", overwrite: false },
                { tag: "overwriting on", plugin: false, input: "/in/a.jpg", output: "/out/a.jpg", overwrite: true },
                { tag: "plug-in, the host's own file", plugin: true, input: "/host/b.jpg", output: "/host/b.jpg",
                  overwrite: true },
                { tag: "plug-in, a DNG beside a RAW", plugin: true, input: "/host/a.cr2", output: "/host/a.dng",
                  overwrite: false },
            ]
        }

        function test_saveTellsTheWriterWhetherToOverwrite(data) {
            setUp([data.input], [0], [data.output], data.overwrite)
            if (data.plugin) {
                pluginModel.append({ inputFile: data.input, filename: data.output, oiioOptions: { "Compression": "jpeg:95" },
                                     controls: settingsModel.getControls(0), status: "Queued" })
                exporter.exportModel = pluginModel
            }
            exporter.startExport()
            deliver()
            compare(savedPaths(), [data.output])
            compare(saveSpy.signalArguments[0][3], { "Compression": "jpeg:95", "overwrite": data.overwrite })
            compare(exporter.exportModel.get(0).oiioOptions, { "Compression": "jpeg:95" })
        }

        // Host files whose names differ only in case are two files where the file system keeps
        // case: each is rewritten in place.
        function test_pluginEntriesDifferingInCase() {
            setUp(["/host/IMG.jpg", "/host/img.jpg"], [0, 1], ["/host/IMG.jpg", "/host/img.jpg"])
            osUtils.existing = ["/host/IMG.jpg", "/host/img.jpg"]
            pluginModel.clear()
            for (let i = 0; i < 2; ++i)
                pluginModel.append({ inputFile: exportModel.get(i).inputFile, filename: exportModel.get(i).filename,
                                     oiioOptions: {}, controls: settingsModel.getControls(i), status: "Queued" })
            exporter.exportModel = pluginModel
            exporter.startExport()
            deliver()
            deliver()
            compare(savedPaths(), ["/host/IMG.jpg", "/host/img.jpg"])
        }

        function test_waitsForTheWriter() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            exporter.canWrite = false
            deliver()
            compare(statuses(), ["Saving", "Waiting"])
            exporter.canWrite = true
            compare(statuses(), ["Saving", "Processing"])
            compare(settingsModel.currentIndex, 1)
        }

        function test_resultForAnotherInputIsIgnored() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            deliver({ "filepath": "/in/a.jpg" })
            compare(statuses(), ["Saving", "Processing"])
            deliver({ "filepath": "/in/a.jpg" })
            compare(saveSpy.count, 1, "a late result for the first entry is not saved as the second")
            deliver({ "filepath": "/in/b.jpg" })
            compare(savedPaths(), ["/out/a.jpg", "/out/b.jpg"])
        }

        // A result made from an earlier input of the same file (another crop) is not saved.
        function test_resultForAnotherInputOfTheSameFileIsIgnored() {
            setUp(["/in/a.jpg"], [0], ["/out/a.jpg"])
            exporter.inputUid = "cropped"
            exporter.startExport()
            deliver({ "filepath": "/in/a.jpg", "uid": "whole" })
            compare(saveSpy.count, 0)
            deliver({ "filepath": "/in/a.jpg", "uid": "cropped" })
            compare(savedPaths(), ["/out/a.jpg"])
            exporter.inputUid = ""
        }

        function test_failures_data() {
            return [
                { tag: "engine error", fail: () => exporter.procError("Could not read image"), status: "Error: Could not read image" },
                { tag: "error in the result", fail: () => deliver({ "error": "bad" }), status: "Error: Processing Failed" },
                { tag: "no image", fail: () => deliver({ "image": null }), status: "Error: Output image doesn't exist" },
                { tag: "empty image", fail: () => deliver({ "image": "empty" }), status: "Error: Output image doesn't exist" },
                { tag: "failed save", fail: () => { deliver(); exporter.imageError("/out/b.jpg", "disk full") }, status: "Error: disk full" },
            ]
        }

        function test_failures(data) {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            deliver()
            exporter.imageSaved("/out/a.jpg")
            data.fail()
            compare(statuses(), ["Done", data.status])
            compare(exporter.status, ImageExporter.Status.Finished)
            compare(finishedSpy.count, 0, "a failed batch keeps the unsaved-work warning")
        }

        function test_emptyOutputPath() {
            setUp(["/in/a.jpg"], [0], [""])
            exporter.startExport()
            deliver()
            compare(statuses(), ["Error: Invalid output path"])
        }

        function test_cancel() {
            const placeholder = exporter.filterPlaceholderForFilename
            setUp(["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], [0, 1, 2],
                  ["/out/a.jpg", "/out/b" + placeholder + ".jpg", "/out/c.jpg"])
            exporter.startExport()
            deliver()
            exporter.cancel()
            compare(cancelProcSpy.count, 1)
            compare(cancelImageSpy.signalArguments[0][0], "/out/b-sharpen.jpg")
            compare(statuses(), ["Saving", "Canceled", "Queued"])
            compare(exporter.status, ImageExporter.Status.Canceled)
            verify(exporter.isExporting)
            deliver()
            compare(saveSpy.count, 1, "results after a cancel are ignored")
            exporter.imageSaved("/out/a.jpg")
            compare(statuses(), ["Done", "Canceled", "Queued"])
            compare(finishedSpy.count, 0)
        }

        // A save of a canceled export may still be answered once the next export runs under the
        // same names: only the saves an export asked for count in it.
        function test_savesOfAnEarlierExportDoNotCountInTheNext() {
            const outputs = ["/out/a.jpg", "/out/b.jpg", "/out/c.jpg"]
            setUp(["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], [0, 1, 2], outputs)
            exporter.startExport()
            deliver()
            deliver()
            exporter.cancel()
            compare(statuses(), ["Saving", "Saving", "Canceled"])
            exporter.reset()
            for (let i = 0; i < exportModel.count; ++i)
                exportModel.setProperty(i, "status", "Queued")
            saveSpy.clear()
            progressSpy.clear()

            exporter.startExport()
            exporter.updateSaveProgress("/out/a.jpg", 0.5)
            verify(!exporter.imageSaved("/out/b.jpg"))
            verify(!exporter.imageSaved("/out/a.jpg"))
            compare(statuses(), ["Processing", "Queued", "Queued"])
            compare(progressSpy.count, 0)
            for (let i = 0; i < 3; ++i)
                deliver()
            compare(savedPaths(), outputs)
            compare(statuses(), ["Saving", "Saving", "Saving"])
            exporter.updateSaveProgress("/out/a.jpg", 0.5)
            compare(progressSpy.count, 1)
            for (const path of outputs)
                verify(exporter.imageSaved(path))
            compare(statuses(), ["Done", "Done", "Done"])
            compare(finishedSpy.count, 1)
        }

        // Answers that arrive after the window closed start and finish nothing.
        function test_answersAfterAResetLeaveTheQueueIdle() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            exporter.startExport()
            deliver()
            deliver()
            exporter.cancel()
            exporter.reset()
            exporter.imageSaved("/out/a.jpg")
            exporter.imageError("/out/b.jpg", "Export canceled")
            compare(exporter.status, ImageExporter.Status.NotStarted)
            verify(!exporter.isExporting)
            compare(finishedSpy.count, 0)
        }

        // Cancelled while processing, an entry whose name an earlier entry's save holds cancels
        // nothing of that save.
        function test_cancelSparesAnEarlierSaveUnderTheSameName() {
            setUp(["/in/a/photo.jpg", "/in/b/photo.jpg"], [0, 1], ["/out/photo.jpg", "/out/photo.jpg"])
            exporter.startExport()
            deliver()
            exporter.cancel()
            compare(cancelProcSpy.count, 1)
            compare(cancelImageSpy.count, 0)
            compare(statuses(), ["Saving", "Canceled"])
            exporter.imageSaved("/out/photo.jpg")
            compare(statuses(), ["Done", "Canceled"])
        }

        function test_cancelWhileWaitingNamesTheSavingEntry() {
            setUp(["/in/a.jpg", "/in/b.jpg"], [0, 1], ["/out/a.jpg", "/out/b.jpg"])
            osUtils.existing = ["/out/a.jpg"]
            exporter.startExport()
            exporter.canWrite = false
            deliver()
            exporter.cancel()
            compare(cancelProcSpy.count, 0)
            compare(cancelImageSpy.signalArguments[0][0], "/out/a-2.jpg")
            compare(statuses(), ["Canceled", "Waiting"])
        }

        // The window reads "exporting" from the status; it must not drop out between the last
        // save and the end.
        function test_statusGoesFromProcessingStraightToFinished() {
            setUp(["/in/a.jpg"], [0], ["/out/a.jpg"])
            const seen = []
            const record = () => seen.push(exporter.status)
            exporter.statusChanged.connect(record)
            exporter.startExport()
            deliver()
            exporter.imageSaved("/out/a.jpg")
            exporter.statusChanged.disconnect(record)
            compare(seen, [ImageExporter.Status.Processing, ImageExporter.Status.Finished])
        }

        function test_usageEventStaysPlain() {
            eventTracker.events = []
            rawModel.clear()
            rawModel.append({ inputFile: "/in/photo.cr2", filename: "/out/photo.dng", oiioOptions: {},
                              controls: { "Sharpen": { "enabled": true } }, shouldOverwriteFiles: false, status: "Queued" })
            rawExporter.reset()
            rawExporter.startExport()
            rawExporter.procResult = { "export": true, "image": "result", "error": "" }
            compare(eventTracker.events.length, 1)
            const event = eventTracker.events[0]
            compare(event.name, "Image Saved - Auto Disabled")
            compare(event.data.os, "Linux 12")
            verify(!("s3ImageKey" in event.data), "no image key is ever made")
            compare(event.data.settings, rawControls.currentControls)
        }
    }
}
