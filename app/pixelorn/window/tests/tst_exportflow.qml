import QtQuick
import QtTest
import VControls
import VImageIO
import VImageSettings
import VImageUtils
import OSUtils
import pixelorn

// The export flow with the real queue, dialog, settings model and editing flow, against an engine,
// reader and writer that record what they are asked and answer from the event loop.
Item {
    id: root
    width: 1280
    height: 720

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    QtObject {
        id: eventTracker
        property var events: []
        function track(name, data) { events = events.concat([{ name: name, data: data }]) }
    }

    // Reads nothing: each read gives a map with a new uid. `flagMode` says what the map tells of
    // the camera profile: "asked" the state it was read with, "ignored" always applied, "absent"
    // nothing.
    Component {
        id: recordingReaderComponent
        QtObject {
            property string filepath: ""
            property bool applyCameraProfile: true
            property var imagedata: ({})
            property bool loading: false
            property string error: ""
            property string flagMode: "asked"
            property var failing: []
            property var reads: []
            property int count: 0

            onFilepathChanged: {
                if (filepath === "")
                    return
                reads = reads.concat([[filepath, applyCameraProfile]])
                error = ""
                Qt.callLater(finish)
            }

            function finish() {
                count += 1
                const map = { uid: "u" + count, filepath: filepath, metadata: {}, image: "pixels of " + filepath }
                if (flagMode === "asked")
                    map.applyCameraProfile = applyCameraProfile
                else if (flagMode === "ignored")
                    map.applyCameraProfile = true
                if (failing.includes(filepath)) {
                    delete map.image
                    error = "broken file"
                }
                imagedata = map
            }
        }
    }

    Component {
        id: recordingWriterComponent
        QtObject {
            property bool canWrite: true
            property var saves: []
            property var estimates: []
            property var cancels: []
            property var pending: []
            // While false, saves are left for the test to answer.
            property bool answering: true
            // Outputs saved under another name, as when the name was taken meanwhile.
            property var savedAs: ({})

            signal imageSaved(string path, double size, string requestedPath)
            signal writeProgress(string path, real progress)
            signal errorSaving(string path, string error)
            signal fileSizeEstimated(string id, string extension, var options, double fileSize)
            signal missingCameraInfo(string make, string model)

            function saveImage(image, inputPath, outputPath, imageData, options) {
                saves = saves.concat([{ image: image, inputPath: inputPath, outputPath: outputPath,
                                        imageData: imageData, options: options }])
                if (!answering)
                    return
                pending.push(outputPath)
                Qt.callLater(answerSaves)
            }
            function answerSaves() {
                const paths = pending
                pending = []
                for (const path of paths)
                    imageSaved(savedAs[path] || path, 1234, path)
            }
            function estimateFileSize(imageData, extension, options) {
                estimates = estimates.concat([[imageData.filepath, extension, options]])
            }
            function cancelExport(path) { cancels = cancels.concat([path]) }
        }
    }

    Component {
        id: realReaderComponent
        VImageReader {}
    }

    Component {
        id: realWriterComponent
        VImageWriter {}
    }

    // The window's wiring of the export flow, with the given reader and writer.
    Component {
        id: harnessComponent
        Item {
            id: harness
            anchors.fill: parent

            // Made here, so they live exactly as long as what is wired to them.
            required property Component readerComponent
            required property Component writerComponent
            readonly property QtObject reader: readerComponent.createObject(harness)
            readonly property QtObject writer: writerComponent.createObject(harness)
            property alias controlState: settingsModel
            property alias engine: engine
            property alias editing: editingFlow
            property alias flow: exportFlow
            property alias estimates: fileSizeEstimates
            readonly property bool isExportingDng: exportFlow.isExporting && exportFlow.isExportingDng
            readonly property QtObject utils: imageUtils

            VControls {
                id: settingsModel
                autopilotUpscalingType: "none"
                modelParamInfo: ({ "Sharpen": { "Standard": {} }, "Denoise": { "Normal": {} } })
                onCurrentIndexChanged: editingFlow.selectImage(currentIndex, currentIndex >= 0 ? loadedImages[currentIndex] : "")
                // The window's count of cropped images; here the number of crops set.
                property int crops: 0
                function totalCropped() { return crops }
            }

            FileSizeEstimates {
                id: fileSizeEstimates
                imageWriter: harness.writer
                imageUtils: harness.utils
                pluginMode: vIntegrations.isPluginMode
                exportFormat: exportFlow.saveDialog.currentImageFormat
                optionsFor: extension => exportFlow.saveDialog.getOiioOptions(extension)
            }

            // Answers each full-size request with the input as the result.
            QtObject {
                id: engine
                property var inputImage: ({})
                property var procResult: ({})
                property real progress: 0
                property bool exporting: exportFlow.isExporting
                property bool answering: true
                property var requests: []
                property int cancels: 0
                signal procError(string message)

                function cancelProc() { cancels += 1 }
                function autoPilot(image, options) {}
                function procRequest(roi) {
                    requests = requests.concat([{ filepath: inputImage.filepath, applyCameraProfile: inputImage.applyCameraProfile }])
                    if (answering)
                        Qt.callLater(answer)
                }
                function answer() {
                    procResult = { "export": exporting, "image": inputImage.image, "filepath": inputImage.filepath, "error": "" }
                }
            }

            EditingFlow {
                id: editingFlow
                controlState: settingsModel
                imageReader: harness.reader
                imageProcessor: engine
                integrations: vIntegrations
                imageUtils: harness.utils
                isExporting: exportFlow.isExporting
                isExportingDng: harness.isExportingDng
            }

            ExportFlow {
                id: exportFlow
                controlState: settingsModel
                imageProcessor: engine
                imageReader: harness.reader
                imageWriter: harness.writer
                fileSizeEstimates: fileSizeEstimates
                editingFlow: editingFlow
            }

            Binding { target: harness.reader; property: "applyCameraProfile"; value: !harness.isExportingDng }

            Connections {
                target: harness.reader
                function onImagedataChanged() {
                    const data = harness.reader.imagedata
                    editingFlow.imageData = data
                    exportFlow.imageData = data
                    engine.inputImage = data
                    editingFlow.newInput()
                }
                function onErrorChanged() {
                    editingFlow.loadingError(harness.reader.filepath, harness.reader.error)
                }
            }

            // Opens the images with Sharpen enabled on each.
            function open(paths) {
                settingsModel.loadImages(paths)
                for (let i = 0; i < paths.length; ++i) {
                    settingsModel.currentIndex = i
                    settingsModel.setAutoPilotStatus(VImageSettings.On)
                    settingsModel.setParams("Sharpen", { "enabled": true, "params": { "strength": 40 } })
                }
                settingsModel.currentIndex = 0
            }
        }
    }

    Component {
        id: rightPanelComponent
        QtObject {
            property var estimates: []
            property var errors: []
            function updateFileSizeEstimate(size) { estimates = estimates.concat([size]) }
            function fileSizeEstimateError(error) { errors = errors.concat([error]) }
        }
    }

    // The host's side of a plug-in export: its list of one entry per image it handed over, each
    // going back under a "-host" name.
    Component {
        id: hostComponent
        QtObject {
            property var inputs: ["/photos/a.jpg"]
            readonly property ListModel exportModel: ListModel {}
            function generateExportModel() {
                exportModel.clear()
                for (const input of inputs)
                    exportModel.append({ inputFile: input, filename: input.replace(".jpg", "-host.jpg"), oiioOptions: {},
                                         controls: { Sharpen: { enabled: true } }, shouldOverwriteFiles: true, status: "Queued" })
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        id: testCase
        name: "ExportFlow"
        when: windowShown

        function createHarness(readerComponent, writerComponent) {
            const harness = createTemporaryObject(harnessComponent, root, {
                readerComponent: readerComponent || recordingReaderComponent,
                writerComponent: writerComponent || recordingWriterComponent
            })
            verify(harness)
            return harness
        }

        function startExport(harness) {
            harness.flow.showSaveDialog()
            mouseClick(findChild(harness.flow.saveDialog, "saveButton"))
        }

        function finish(harness) {
            tryCompare(harness.flow.imageExporter, "status", ImageExporter.Status.Finished, 20000)
        }

        function statuses(harness) {
            const model = harness.flow.saveDialog.exportModel
            const list = []
            for (let i = 0; i < model.count; ++i)
                list.push(model.get(i).status)
            return list
        }

        function finishedEvents() {
            return eventTracker.events.filter(event => event.name === "Export Finished")
        }

        // The camera-profile states `path` was read with, from the `from`-th read on.
        function readsOf(reader, path, from) {
            return reader.reads.slice(from || 0).filter(read => read[0] === path).map(read => read[1])
        }

        function test_eachImageIsSavedWithItsOwnMapAndTheFinishIsReported() {
            const harness = createHarness()
            const exported = createTemporaryObject(spyComponent, root, { target: harness.flow, signalName: "workExported" })
            harness.open(["/photos/a.jpg", "/photos/b.png"])
            harness.controlState.crops = 1
            tryCompare(harness.reader, "count", 1)
            const before = harness.reader.reads.length
            const estimatesBefore = harness.writer.estimates.length
            startExport(harness)
            finish(harness)
            // The image shown after the export has its output size estimated again.
            tryVerify(() => harness.writer.estimates.length === estimatesBefore + 1)
            compare(harness.writer.estimates[estimatesBefore][0], harness.controlState.currentImage)

            compare(statuses(harness), ["Done", "Done"])
            const saves = harness.writer.saves
            compare(saves.map(save => [save.inputPath, save.outputPath]),
                    [["/photos/a.jpg", "/photos/a-varnel-sharpen.jpg"], ["/photos/b.png", "/photos/b-varnel-sharpen.png"]])
            for (const save of saves) {
                compare(save.imageData.filepath, save.inputPath, "the map of the image that was processed")
                compare(save.image, "pixels of " + save.inputPath)
            }
            compare(saves[0].options, { "Compression": "jpeg:95", "overwrite": false })
            // The image already shown is processed without reading it again.
            compare(readsOf(harness.reader, "/photos/a.jpg", before), [])
            compare(readsOf(harness.reader, "/photos/b.png", before), [true])
            compare(exported.count, 1)

            const events = finishedEvents()
            compare(events.length, 1)
            const data = events[0].data
            compare(data.os, "Linux " + osUtils.operatingSystemVersion())
            compare(data.app, appContext.appName)
            compare(data.app_version, appContext.appVersion)
            compare(data.images_total, 2)
            compare(data.images_auto + data.images_manual, 2)
            compare(data.is_raw_export, 0)
            compare(data.cropped_total, 1)
        }

        // After the export every row shows the size written, also the row of the image shown,
        // whose output size is estimated again afterwards.
        function test_rowsShowTheWrittenSizeAfterTheExport() {
            const harness = createHarness()
            harness.open(["/photos/a.png", "/photos/b.jpg"])
            tryCompare(harness.reader, "count", 1)
            const estimatesBefore = harness.writer.estimates.length
            startExport(harness)
            finish(harness)
            tryVerify(() => harness.writer.estimates.length === estimatesBefore + 1)
            const asked = harness.writer.estimates[estimatesBefore]
            harness.writer.fileSizeEstimated(asked[0], asked[1], asked[2], 5000000)
            const queue = findChild(harness.flow.saveDialog, "queueList")
            for (let i = 0; i < 2; ++i) {
                const row = queue.itemAtIndex(i)
                compare(row.status, "Done")
                compare(row.fileSize, 1234, harness.controlState.loadedImages[i])
                verify(findChild(row, "sizeLabel").text.indexOf("~") < 0, findChild(row, "sizeLabel").text)
            }
        }

        // The writer numbers a name taken meanwhile: the entry ends Done under the name it was
        // saved as, with the size written.
        function test_aSaveUnderANumberedNameEndsTheEntry() {
            const harness = createHarness()
            harness.writer.savedAs = { "/photos/a-varnel-sharpen.jpg": "/photos/a-varnel-sharpen-1.jpg" }
            harness.open(["/photos/a.jpg"])
            tryCompare(harness.reader, "count", 1)
            startExport(harness)
            finish(harness)
            compare(harness.flow.saveDialog.exportModel.get(0).filename, "/photos/a-varnel-sharpen-1.jpg")
            compare(findChild(harness.flow.saveDialog, "queueList").itemAtIndex(0).fileSize, 1234)
        }

        // Each image is estimated when it is read, as the window asks; the queue shows every
        // estimate made before it opens, and after an export, once shown again, the estimates
        // rather than the sizes written.
        function test_rowsShowTheEstimatesOfEveryReadImage() {
            const harness = createHarness()
            harness.open(["/photos/a.jpg", "/photos/b.jpg"])
            const sizes = { "/photos/a.jpg": 700, "/photos/b.jpg": 900 }
            const readAndEstimate = (index, reads) => {
                harness.controlState.currentIndex = index
                tryCompare(harness.reader, "count", reads)
                harness.flow.estimateFileSizeRequest(harness.reader.imagedata)
                const asked = harness.writer.estimates[harness.writer.estimates.length - 1]
                harness.writer.fileSizeEstimated(asked[0], asked[1], asked[2], sizes[asked[0]])
            }
            readAndEstimate(0, 1)
            readAndEstimate(1, 2)

            const rowSizes = () => {
                const queue = findChild(harness.flow.saveDialog, "queueList")
                return [0, 1].map(i => queue.itemAtIndex(i).fileSize)
            }
            harness.flow.showSaveDialog()
            compare(rowSizes(), [700, 900])

            mouseClick(findChild(harness.flow.saveDialog, "saveButton"))
            finish(harness)
            compare(rowSizes(), [1234, 1234])
            harness.flow.saveDialog.hide()
            harness.flow.showSaveDialog()
            compare(rowSizes(), [700, 900])
        }

        // A RAW file saved as DNG is read without the camera profile for the export, and with it
        // again afterwards; the counters survive until the finish event and restart with the next
        // export.
        function test_rawSavedAsDngCountsAndSwitchesTheCameraProfile() {
            const harness = createHarness()
            harness.open(["/photos/raw.nef"])
            tryCompare(harness.reader, "count", 1)
            startExport(harness)
            finish(harness)
            compare(statuses(harness), ["Done"])
            compare(harness.writer.saves[0].outputPath, "/photos/raw-varnel-sharpen.dng")
            compare(harness.engine.requests[0], { filepath: "/photos/raw.nef", applyCameraProfile: false })
            tryCompare(harness.reader, "count", 3)
            compare(readsOf(harness.reader, "/photos/raw.nef"), [true, false, true])
            compare(harness.reader.imagedata.applyCameraProfile, true)
            compare(finishedEvents().map(event => event.data.is_raw_export), [1])

            harness.flow.saveDialog.hide()
            startExport(harness)
            finish(harness)
            compare(finishedEvents().map(event => event.data.is_raw_export), [1, 1])
        }

        function test_cameraProfileRereadAtMostOncePerEntry_data() {
            return [
                { tag: "reader keeps applying the profile", flagMode: "ignored", first: [false], second: [false, false] },
                { tag: "map without the flag", flagMode: "absent", first: [], second: [false] },
            ]
        }

        function test_cameraProfileRereadAtMostOncePerEntry(data) {
            const harness = createHarness()
            harness.reader.flagMode = data.flagMode
            harness.open(["/photos/one.nef", "/photos/two.nef"])
            tryCompare(harness.reader, "count", 1)
            const before = harness.reader.reads.length
            const estimatesBefore = harness.writer.estimates.length
            startExport(harness)
            finish(harness)
            // The image shown after the export has its output size estimated again.
            tryVerify(() => harness.writer.estimates.length === estimatesBefore + 1)
            compare(harness.writer.estimates[estimatesBefore][0], harness.controlState.currentImage)
            compare(statuses(harness), ["Done", "Done"])
            compare(harness.engine.requests.length, 2)
            compare(readsOf(harness.reader, "/photos/one.nef", before), data.first)
            compare(readsOf(harness.reader, "/photos/two.nef", before), data.second)
        }

        function test_readErrorDuringExportMarksItsEntryAndTheExportGoesOn() {
            const harness = createHarness()
            const alerts = createTemporaryObject(spyComponent, root, { target: harness.editing, signalName: "readFailed" })
            harness.reader.failing = ["/photos/b.jpg"]
            harness.open(["/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"])
            tryCompare(harness.reader, "count", 1)
            startExport(harness)
            finish(harness)
            compare(statuses(harness), ["Done", "Error: Could not read image", "Done"])
            compare(harness.controlState.loadedImages.length, 3)
            compare(alerts.count, 0)
            compare(harness.writer.saves.map(save => save.inputPath), ["/photos/a.jpg", "/photos/c.jpg"])
            compare(finishedEvents().length, 0)
        }

        function test_cancelStopsTheEngineAndTheWriter() {
            const harness = createHarness()
            harness.engine.answering = false
            harness.open(["/photos/a.jpg"])
            tryCompare(harness.reader, "count", 1)
            startExport(harness)
            tryVerify(() => harness.engine.requests.length === 1)
            const cancels = harness.engine.cancels
            harness.flow.imageExporter.cancel()
            compare(harness.engine.cancels, cancels + 1)
            compare(harness.writer.cancels, ["/photos/a-varnel-sharpen.jpg"])
            compare(statuses(harness), ["Canceled"])
        }

        // The saves of a canceled export are answered after the window closed, and during the
        // next export under the same names: they count in neither.
        function test_savesOfACanceledExportAnsweredLate() {
            const harness = createHarness()
            const writer = harness.writer
            const exporter = harness.flow.imageExporter
            const dialog = harness.flow.saveDialog
            const outputs = ["/photos/a-varnel-sharpen.jpg", "/photos/b-varnel-sharpen.jpg"]
            writer.answering = false
            harness.open(["/photos/a.jpg", "/photos/b.jpg"])
            tryCompare(harness.reader, "count", 1)
            startExport(harness)
            tryVerify(() => writer.saves.length === 2)
            exporter.cancel()
            dialog.hide()
            writer.errorSaving(outputs[1], "Export canceled")
            verify(!harness.flow.isExporting)

            startExport(harness)
            tryVerify(() => writer.saves.length === 4)
            compare(statuses(harness), ["Saving", "Saving"])
            writer.imageSaved(outputs[0], 999, outputs[0])
            compare(statuses(harness), ["Saving", "Saving"])
            const queue = findChild(dialog, "queueList")
            verify(queue.itemAtIndex(0).fileSize !== 999, "the old save's size is not this export's")
            for (const path of outputs)
                writer.imageSaved(path, 1234, path)
            compare(statuses(harness), ["Done", "Done"])
            compare(exporter.status, ImageExporter.Status.Finished)
            compare(queue.itemAtIndex(0).fileSize, 1234)
        }

        function test_estimatesAreKeptAsASetAndStaleAnswersDropped() {
            const harness = createHarness()
            const panel = createTemporaryObject(rightPanelComponent, root)
            harness.flow.rightPanel = panel
            const writer = harness.writer
            harness.open(["/photos/a.jpg", "/photos/b.jpg"])
            tryCompare(harness.reader, "count", 1)

            harness.flow.estimateFileSizeRequest({ filepath: "/photos/a.jpg" })
            harness.flow.estimateFileSizeRequest({ filepath: "/photos/a.jpg" })
            harness.flow.estimateFileSizeRequest({ filepath: "/photos/b.jpg" })
            harness.flow.estimateFileSizeRequest({})
            compare(harness.estimates.paths, ["/photos/a.jpg", "/photos/b.jpg"])
            compare(writer.estimates.length, 3)
            compare(writer.estimates[0], ["/photos/a.jpg", "jpg", { "Compression": "jpeg:95" }])

            // An answer for settings no longer chosen is not shown.
            writer.fileSizeEstimated("/photos/a.jpg", "png", {}, 500)
            compare(harness.estimates.paths, ["/photos/b.jpg"])
            compare(panel.estimates, [])
            writer.fileSizeEstimated("/photos/a.jpg", "jpg", { "Compression": "jpeg:95" }, 700)
            compare(panel.estimates, [700])

            // A failed estimate goes to the image it was for; the other image's busy state ends.
            writer.errorSaving("/photos/b.jpg", "cannot encode")
            compare(harness.estimates.paths, [])
            compare(panel.errors, [])
            compare(harness.flow.saveDialog.fileSizeError, "cannot encode")
            harness.flow.estimateFileSizeRequest({ filepath: "/photos/a.jpg" })
            writer.errorSaving("/photos/a.jpg", "cannot encode")
            compare(panel.errors, ["cannot encode"])

            // Other export settings: the current image is estimated again from nothing.
            harness.flow.saveDialog.saveOptionsChanged()
            compare(panel.estimates, [700, 0])
            compare(writer.estimates[writer.estimates.length - 1][0], "/photos/a.jpg")
            compare(harness.estimates.paths, ["/photos/a.jpg"])
        }

        function test_missingCameraInfoIsReported() {
            const harness = createHarness()
            harness.writer.missingCameraInfo("", "DC50")
            compare(eventTracker.events, [{ name: "Missing Camera Info", data: {
                "app": appContext.appName, "app_version": appContext.appVersion, "make": "", "model": "DC50" } }])
        }

        // The host's list is exported at once, each result goes back to the host, and the window
        // closes when the host has them all.
        function test_pluginExportGoesToTheHostAndClosesTheWindow() {
            const harness = createHarness()
            const host = createTemporaryObject(hostComponent, root)
            harness.flow.integrationsConnection = host
            const closing = createTemporaryObject(spyComponent, root, { target: harness.flow, signalName: "closeRequested" })
            const saves = createTemporaryObject(spyComponent, root, { target: vIntegrations, signalName: "saveImage" })
            harness.open(["/photos/a.jpg"])
            tryCompare(harness.reader, "count", 1)
            vIntegrations.isPluginMode = true

            harness.flow.showSaveDialog()
            verify(harness.flow.isSaving)
            tryCompare(saves, "count", 1)
            compare(saves.signalArguments[0][1], "/photos/a.jpg")
            compare(saves.signalArguments[0][2], "/photos/a-host.jpg")
            compare(saves.signalArguments[0][3].filepath, "/photos/a.jpg")
            compare(harness.writer.saves, [])
            verify(closing.count === 0)

            harness.flow.imageExporter.imageSaved("/photos/a-host.jpg")
            tryCompare(closing, "count", 1)
        }

        // A photo handed over while the others are saved keeps the window open once they went back:
        // the window goes back to editing instead.
        function test_aPhotoHandedOverDuringASaveKeepsTheWindowOpen() {
            const harness = createHarness()
            harness.flow.integrationsConnection = createTemporaryObject(hostComponent, root)
            const panel = createTemporaryObject(rightPanelComponent, root)
            harness.flow.rightPanel = panel
            const closing = createTemporaryObject(spyComponent, root, { target: harness.flow, signalName: "closeRequested" })
            const saves = createTemporaryObject(spyComponent, root, { target: vIntegrations, signalName: "saveImage" })
            harness.open(["/photos/a.jpg"])
            tryCompare(harness.reader, "count", 1)
            vIntegrations.isPluginMode = true

            harness.flow.showSaveDialog()
            tryCompare(saves, "count", 1)
            harness.controlState.loadImages(["/photos/b.jpg"], true)
            harness.flow.imageExporter.imageSaved("/photos/a-host.jpg")
            tryCompare(panel, "estimates", [0])
            compare(closing.count, 0)
        }

        // Cancel Processing in plug-in mode stops the host's save; the writer has none to stop.
        function test_pluginCancelStopsTheHostsSave() {
            const harness = createHarness()
            harness.flow.integrationsConnection = createTemporaryObject(hostComponent, root)
            const saves = createTemporaryObject(spyComponent, root, { target: vIntegrations, signalName: "saveImage" })
            const cancels = createTemporaryObject(spyComponent, root, { target: vIntegrations, signalName: "cancelSave" })
            harness.open(["/photos/a.jpg"])
            tryCompare(harness.reader, "count", 1)
            vIntegrations.isPluginMode = true

            harness.flow.showSaveDialog()
            tryCompare(saves, "count", 1)
            harness.flow.imageExporter.cancel()
            compare(cancels.count, 1)
            compare(cancels.signalArguments[0][0], "/photos/a-host.jpg")
            compare(harness.writer.cancels, [])
        }

        // With "Close Images After Saving" on, closing the dialog closes the images its own export
        // saved, and only those: not the images opened since an earlier export, nor one whose save
        // failed.
        function test_closingTheDialogClosesOnlyTheImagesItSaved_data() {
            return [
                { tag: "cancelAfterAnExport", failing: [], closeWith: "closeButton",
                  leftAfterExport: [], leftAfterCancel: ["/photos/c.jpg", "/photos/d.jpg"] },
                { tag: "escapeAfterAFailedSave", failing: ["/photos/b.jpg"], closeWith: "escape",
                  leftAfterExport: ["/photos/b.jpg"], leftAfterCancel: ["/photos/b.jpg", "/photos/c.jpg", "/photos/d.jpg"] },
                { tag: "pluginOneReturnedOneFailed", plugin: true, leftAfterExport: ["/photos/b.jpg"] },
            ]
        }
        function test_closingTheDialogClosesOnlyTheImagesItSaved(data) {
            const harness = createHarness()
            const dialog = harness.flow.saveDialog
            const exporter = harness.flow.imageExporter
            harness.open(["/photos/a.jpg", "/photos/b.jpg"])
            tryCompare(harness.reader, "count", 1)
            mainSettings.autoCloseImages = true

            if (data.plugin) {
                const host = createTemporaryObject(hostComponent, root, { inputs: ["/photos/a.jpg", "/photos/b.jpg"] })
                harness.flow.integrationsConnection = host
                vIntegrations.isPluginMode = true
                harness.flow.showSaveDialog()
                tryVerify(() => host.exportModel.get(0).status === "Saving")
                exporter.imageSaved("/photos/a-host.jpg")
                tryVerify(() => host.exportModel.get(1).status === "Processing")
                exporter.procError("the host could not hand the image over")
                compare(exporter.status, ImageExporter.Status.Finished)
            } else {
                const writer = harness.writer
                writer.answering = false
                startExport(harness)
                tryVerify(() => writer.saves.length === 2)
                for (const save of writer.saves) {
                    if (data.failing.includes(save.inputPath))
                        writer.errorSaving(save.outputPath, "disk full")
                    else
                        writer.imageSaved(save.outputPath, 1234, save.outputPath)
                }
                finish(harness)
            }
            dialog.hide()
            compare(harness.controlState.loadedImages, data.leftAfterExport)
            if (data.plugin)
                return

            harness.open(["/photos/c.jpg", "/photos/d.jpg"])
            harness.flow.showSaveDialog()
            if (data.closeWith === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(dialog, data.closeWith))
            verify(!dialog.visible)
            compare(harness.controlState.loadedImages, data.leftAfterCancel)
        }

        // The real reader and writer: a camera RAW leaves as a DNG file.
        function test_rawExportedAsDngFile() {
            const source = String(Qt.resolvedUrl("../../../../testdata/raw/RAW_KODAK_DC50.KDC")).replace(/^file:\/\//, "")
            verify(osUtils.fileExists(source), source)
            const harness = createHarness(realReaderComponent, realWriterComponent)
            harness.open([source])
            tryVerify(() => harness.reader.imagedata.image !== undefined, 20000)
            compare(harness.reader.imagedata.applyCameraProfile, true)
            const size = imageUtils.imageSize(harness.reader.imagedata.image)
            harness.flow.showSaveDialog()
            findChild(harness.flow.saveDialog, "settingsPanel").addFolder("file://" + testSupport.settingsFolder)
            mouseClick(findChild(harness.flow.saveDialog, "saveButton"))
            finish(harness)
            compare(statuses(harness), ["Done"])
            compare(harness.engine.requests[0], { filepath: source, applyCameraProfile: false })
            const output = testSupport.settingsFolder + "/RAW_KODAK_DC50-varnel-sharpen.dng"
            compare(imageUtils.imageSize(output), size)
            tryVerify(() => harness.reader.imagedata.applyCameraProfile === true && !harness.reader.loading, 20000)
            compare(finishedEvents().pop().data.is_raw_export, 1)
        }

        function cleanup() {
            eventTracker.events = []
            vIntegrations.isPluginMode = false
            mainSettings.saveFolderValue = "preserve"
            mainSettings.autoCloseImages = false
        }
    }
}
