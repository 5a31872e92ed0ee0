import QtQuick
import QtTest
import VImageUtils
import pixelorn

// The host, plug-in and instance flow against stand-ins that record what it asks of them.
TestCase {
    id: testCase
    name: "HostFlow"

    Component {
        id: controlStateComponent
        QtObject {
            property var loadedImages: []
            property int currentIndex: -1
            readonly property string currentImage: currentIndex >= 0 ? loadedImages[currentIndex] : ""
            property var controls: ({})
            property var calls: []
            function loadImages(ids, keepCurrent) {
                calls.push(["loadImages", ids, keepCurrent])
                const first = loadedImages.length
                loadedImages = loadedImages.concat(ids)
                if (!keepCurrent)
                    currentIndex = first
            }
            function getControls(index) {
                return JSON.parse(JSON.stringify(controls[loadedImages[index]] || { autoPilot: 3 }))
            }
            function setControls(index, settings, force) { calls.push(["setControls", index, settings, force]) }
            function setImageAutoPilotStatus(index, status) { calls.push(["setImageAutoPilotStatus", index, status]) }
        }
    }

    Component {
        id: integrationsComponent
        QtObject {
            property bool loading: false
            property bool isSilent: false
            property bool resizingSupported: true
            property string pluginDisplayName: "Adobe Lightroom Classic"
            property string mergableInstanceKey: "Adobe Lightroom Classic"
            property string currentImage: ""
            property var storedSettings: ({})
            property var calls: []
            signal pluginImagesAdded(var ids, bool mergingInstance)
            signal pluginImageLoaded(string id, var imageData)
            signal pluginImageSaved(string id, string requestedId)
            signal pluginImageSavingProgress(string id, real progress)
            signal pluginImageSavingError(string id, string error)
            signal trackEvent(string identifier, var params)
            signal invalidImages(var paths)
            signal isPluginModeChanged(bool isPluginMode)
            function loadSettings(id) { return storedSettings[id] || { version: 0 } }
            function imageSize(id) { return Qt.size(640, 0) }
            function setCropRect(rect) { calls.push(["setCropRect", rect]) }
            function loadImage(id, isExportingRaw) { calls.push(["loadImage", id, isExportingRaw]) }
            function saveSettings(id, settings) { calls.push(["saveSettings", id, settings]) }
        }
    }

    Component {
        id: recorderComponent
        QtObject {
            property var inputImage: ({ uid: "engine input" })
            property bool isExporting: false
            property var calls: []
            signal isServerChanged(bool isServer)
            signal autoPilotFinished(string uid, var settings)
            function setExternalEditor(key) { calls.push(["setExternalEditor", key]) }
            function track(name, data) { calls.push(["track", name, data]) }
            function imageSaved(id, requestedId) { calls.push(["imageSaved", id, requestedId]) }
            function updateSaveProgress(id, progress) { calls.push(["updateSaveProgress", id, progress]) }
            function imageError(id, error) { calls.push(["imageError", id, error]) }
            function getOiioOptions(extension) { return { format: extension } }
        }
    }

    Component {
        id: imageUtilsComponent
        VImageUtils {}
    }

    Component {
        id: flowComponent
        HostFlow {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function createFlow(properties) {
        const recorder = createTemporaryObject(recorderComponent, testCase)
        const flow = createTemporaryObject(flowComponent, testCase, Object.assign({
            controlState: createTemporaryObject(controlStateComponent, testCase),
            integrations: createTemporaryObject(integrationsComponent, testCase),
            intercom: recorder,
            imageUtils: createTemporaryObject(imageUtilsComponent, testCase),
            imageProcessor: recorder,
            eventTracker: recorder,
            exporter: recorder,
            saveDialog: recorder
        }, properties || {}))
        verify(flow)
        return flow
    }

    function calls(object, name) {
        return object.calls.filter(call => call[0] === name)
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function test_mergedLaunchBecomesCurrentOnlyAfterAQuietSecond() {
        const flow = createFlow()
        const refine = spy(flow, "closeRefineModeRequested")
        // Within a second of the window's start and of each batch, merged images only join.
        flow.integrations.pluginImagesAdded(["/a.jpg"], true)
        flow.integrations.pluginImagesAdded(["/b.jpg"], false)
        flow.instanceMergingTimer.stop() // a quiet second
        flow.integrations.pluginImagesAdded(["/c.jpg", "/d.jpg"], true)
        flow.integrations.pluginImagesAdded(["/e.jpg"], true)
        compare(calls(flow.controlState, "loadImages").map(call => call[2]), [true, false, false, true])
        compare(flow.controlState.currentImage, "/c.jpg")
        verify(flow.instanceMergingTimer.running)
        compare(refine.count, 4)
    }

    function test_launchDuringAnExportOnlyJoins_data() {
        return [{ tag: "merged launch", mergingInstance: true },
                { tag: "opened or dropped file", mergingInstance: false }]
    }

    // Switching the current image would leave the export waiting for a result of its own image.
    function test_launchDuringAnExportOnlyJoins(data) {
        const flow = createFlow()
        flow.integrations.pluginImagesAdded(["/a.jpg"], false)
        flow.instanceMergingTimer.stop()
        flow.exporter.isExporting = true
        flow.integrations.pluginImagesAdded(["/b.jpg"], data.mergingInstance)
        compare(flow.controlState.loadedImages, ["/a.jpg", "/b.jpg"])
        compare(flow.controlState.currentImage, "/a.jpg")
    }

    function test_storedHostSettings_data() {
        const stored = {
            version: 1,
            manual: true,
            Denoise: JSON.stringify({ enabled: true, model: "Low Light" }),
            Sharpen: "{broken",
            Enhance: JSON.stringify({ enabled: true, params: { scale: 4, width: 4000, param1: 0.3 } }),
            subjectSettings: JSON.stringify({ model: "person" }),
            maskStrokes: JSON.stringify([[1, 2, 3]])
        }
        const current = {
            autoPilot: 3,
            Denoise: { enabled: false, model: "Severe Noise", params: { strength: 0.5 } },
            Sharpen: { enabled: true },
            Enhance: { enabled: false, params: { scale: 1, param1: 0.5 } },
            subjectSettings: { model: "auto", strokes: [] }
        }
        return [
            { tag: "manual, resizing host", stored: stored, current: current, resizing: true,
              expected: {
                  autoPilot: 3,
                  Denoise: { enabled: true, model: "Low Light", params: { strength: 0.5 } },
                  Sharpen: { enabled: true },
                  Enhance: { enabled: true, params: { scale: 4, width: 4000, param1: 0.3 } },
                  subjectSettings: { model: "person", strokes: [[1, 2, 3]] }
              } },
            { tag: "host that cannot resize, no stored size", resizing: false,
              stored: { version: 1, manual: true, maskStrokes: "[1]" }, current: current,
              expected: {
                  autoPilot: 3,
                  Denoise: current.Denoise,
                  Sharpen: current.Sharpen,
                  Enhance: { enabled: false, params: { scale: 1, param1: 0.5, width: 640, height: 1, mode: "scale" } },
                  subjectSettings: current.subjectSettings
              } },
            { tag: "not manual", stored: Object.assign({}, stored, { manual: false }), current: current,
              resizing: true, expected: null },
            { tag: "unknown version", stored: { version: 2, manual: true }, current: current, resizing: true,
              expected: null },
            { tag: "nothing stored", stored: { version: 0 }, current: current, resizing: true, expected: null },
        ]
    }

    // Stored settings of the second image of a batch are merged over its own controls and mark that
    // image Manual, though the first image is the current one.
    function test_storedHostSettings(data) {
        const flow = createFlow()
        flow.integrations.resizingSupported = data.resizing
        flow.integrations.storedSettings = { "/b.tif": data.stored }
        flow.controlState.controls = { "/b.tif": data.current }
        flow.integrations.pluginImagesAdded(["/a.tif", "/b.tif"], false)
        compare(flow.controlState.currentImage, "/a.tif")
        const set = calls(flow.controlState, "setControls")
        const status = calls(flow.controlState, "setImageAutoPilotStatus")
        if (!data.expected) {
            compare(set.length, 0)
            compare(status.length, 0)
            return
        }
        compare(set.length, 1)
        compare(set[0][1], 1)
        compare(set[0][2], data.expected)
        compare(set[0][3], true)
        compare(status, [["setImageAutoPilotStatus", 1, 2]])
    }

    function test_savesAcknowledgeTheSavedImageWithItsOwnSettings() {
        const flow = createFlow()
        flow.controlState.controls = { "/a.tif": { autoPilot: 3, tag: "a" }, "/b.tif": { autoPilot: 2, tag: "b" } }
        flow.integrations.pluginImagesAdded(["/a.tif", "/b.tif"], false)
        compare(flow.controlState.currentImage, "/a.tif")

        flow.integrations.pluginImageSavingProgress("/b.tif", 0.5)
        flow.integrations.pluginImageSaved("/b.tif", "/b.tif")
        flow.integrations.pluginImageSavingError("/a.tif", "disk full")
        compare(calls(flow.integrations, "saveSettings"), [["saveSettings", "/b.tif", { autoPilot: 2, tag: "b" }]])
        compare(flow.exporter.calls.filter(call => call[0] !== "track"), [
            ["updateSaveProgress", "/b.tif", 0.5],
            ["imageSaved", "/b.tif", "/b.tif"],
            ["imageError", "/a.tif", "disk full"]
        ])
    }

    // The DNG gets a free name from the queue, or from the writer when another program took the
    // name meanwhile: the save is still the RAW's.
    function test_aRawSavedAsDngStoresTheRawsSettings_data() {
        return [
            { tag: "named by the queue", filename: "/p/raw-1.dng", requested: "/p/raw-1.dng" },
            { tag: "named by the writer", filename: "/p/raw.dng", requested: "/p/raw.dng" },
        ]
    }

    function test_aRawSavedAsDngStoresTheRawsSettings(data) {
        const flow = createFlow()
        flow.controlState.controls = { "/p/a.tif": { tag: "a" }, "/p/raw.NEF": { tag: "raw" } }
        flow.integrations.pluginImagesAdded(["/p/a.tif", "/p/raw.NEF"], false)
        flow.generateExportModel()
        flow.exportModel.setProperty(1, "filename", data.filename)
        flow.integrations.pluginImageSaved("/p/raw-1.dng", data.requested)
        compare(calls(flow.integrations, "saveSettings"), [["saveSettings", "/p/raw-1.dng", { tag: "raw" }]])
        compare(calls(flow.exporter, "imageSaved"), [["imageSaved", "/p/raw-1.dng", data.requested]])
    }

    // Images that went back to the host are listed as Done on a later Save, beside one handed over
    // during the save; one handed over again is enhanced again.
    function test_imagesThatWentBackAreListedDone() {
        const flow = createFlow()
        const statuses = () => [...Array(flow.exportModel.count).keys()].map(i => flow.exportModel.get(i).status)
        flow.integrations.pluginImagesAdded(["/p/a.jpg", "/p/raw.NEF", "/p/b.jpg"], false)
        flow.generateExportModel()
        flow.integrations.pluginImageSaved("/p/raw.dng", "/p/raw.dng")
        flow.integrations.pluginImageSaved("/p/a.jpg", "/p/a.jpg")
        flow.integrations.pluginImagesAdded(["/p/c.jpg"], true)
        flow.generateExportModel()
        compare(statuses(), ["Done", "Done", "Queued", "Queued"])

        flow.integrations.pluginImagesAdded(["/p/raw.NEF"], true)
        flow.generateExportModel()
        compare(statuses(), ["Done", "Queued", "Queued", "Queued", "Queued"])
    }

    function test_exportListWritesEachImageBackToItsOwnFile() {
        const flow = createFlow()
        flow.controlState.controls = { "/p/raw.NEF": { tag: 1 } }
        flow.integrations.pluginImagesAdded(["/p/a.b.jpg", "/p/raw.NEF", "/p/noext", "/p/IMG.DNG"], false)
        flow.exportModel.append({ inputFile: "stale" })
        flow.generateExportModel()
        compare(flow.exportModel.count, 4)
        const rows = [0, 1, 2, 3].map(i => flow.exportModel.get(i))
        compare(rows.map(row => row.inputFile), ["/p/a.b.jpg", "/p/raw.NEF", "/p/noext", "/p/IMG.DNG"])
        compare(rows.map(row => row.filename), ["/p/a.b.jpg", "/p/raw.dng", "/p/noext", "/p/IMG.DNG"])
        compare(rows[0].oiioOptions.format, "jpg")
        compare(rows[1].oiioOptions.format, "dng")
        compare(rows[1].controls.tag, 1)
        compare(rows.map(row => row.status), ["Queued", "Queued", "Queued", "Queued"])
        compare(rows[0].shouldOverwriteFiles, undefined)
    }

    function test_estimatesUseTheEngineInputOrReadTheImageFirst() {
        const flow = createFlow()
        const estimates = spy(flow, "estimateRequested")
        flow.integrations.pluginImagesAdded(["/a.tif", "/b.tif"], false)

        flow.estimateFileSize("/a.tif")
        compare(estimates.count, 1)
        compare(estimates.signalArguments[0][0].uid, "engine input")

        flow.estimateFileSize("/b.tif")
        compare(calls(flow.integrations, "loadImage"), [["loadImage", "/b.tif", true]])
        compare(estimates.count, 1)
        flow.integrations.pluginImageLoaded("/b.tif", { uid: "b read" })
        compare(estimates.count, 2)
        compare(flow.currentImageForEstimating.uid, "b read")

        // While the host still reads the current image, it is read for the estimate too.
        flow.integrations.loading = true
        flow.estimateFileSize("/a.tif")
        compare(calls(flow.integrations, "loadImage").length, 2)
    }

    function test_aReadOfTheCurrentImageGetsTheCropAtTheEndOfThePass() {
        const flow = createFlow({ cropRect: Qt.rect(0.1, 0.2, 0.5, 0.5) })
        flow.integrations.pluginImagesAdded(["/a.tif", "/b.tif"], false)
        flow.integrations.pluginImageLoaded("/b.tif", {})
        flow.integrations.pluginImageLoaded("/a.tif", {})
        compare(calls(flow.integrations, "setCropRect"), [])
        tryCompare(flow.integrations.calls, "length", 1)
        compare(calls(flow.integrations, "setCropRect"), [["setCropRect", Qt.rect(0.1, 0.2, 0.5, 0.5)]])
    }

    function test_hostAndInstanceEvents() {
        const flow = createFlow({ isExportingDng: true })
        const exportRequests = spy(flow, "exportRequested")
        flow.integrations.pluginImagesAdded(["/a.NEF"], false)

        flow.intercom.isServerChanged(true)
        compare(calls(flow.intercom, "setExternalEditor"), [["setExternalEditor", "Adobe Lightroom Classic"]])

        flow.integrations.trackEvent("Plugin Host Info", { host: "x" })
        compare(calls(flow.eventTracker, "track"), [["track", "Plugin Host Info", { host: "x" }]])

        flow.integrations.isPluginModeChanged(true)
        compare(flow.integrations.currentImage, "/a.NEF")
        compare(calls(flow.integrations, "loadImage"), [["loadImage", "/a.NEF", true]])

        // A silent host exports as soon as Autopilot finished for the current image.
        flow.imageData = { uid: "u1", filepath: "/a.NEF" }
        flow.imageProcessor.autoPilotFinished("u1", {})
        compare(exportRequests.count, 0)
        flow.integrations.isSilent = true
        flow.imageProcessor.autoPilotFinished("stale", {})
        compare(exportRequests.count, 0)
        // The input of an image no longer current is not sent back as the current one.
        flow.imageData = { uid: "u0", filepath: "/other.NEF" }
        flow.imageProcessor.autoPilotFinished("u0", {})
        compare(exportRequests.count, 0)
        flow.imageData = { uid: "u1", filepath: "/a.NEF" }
        flow.imageProcessor.autoPilotFinished("u1", {})
        compare(exportRequests.count, 1)
    }

    function test_invalidImagesArePromptedWithTheirPaths() {
        const flow = createFlow()
        flow.integrations.invalidImages(["/x/ü.jpg", "/y/å.jpg"])
        const prompt = flow.invalidImagesErrorPrompt
        compare(prompt.detailedText, "/x/ü.jpg\n/y/å.jpg")
        verify(prompt.informativeText.endsWith("Do you want to open a support article for how to enable worldwide language support?"))
        prompt.close()
    }
}
