import QtQuick
import QtTest
import pixelorn

// The editing flow against stand-ins that record what it asks of them.
TestCase {
    id: testCase
    name: "EditingFlow"

    Component {
        id: controlStateComponent
        QtObject {
            property var currentControls: ({ autoPilot: 3, Enhance: { enabled: false, params: { width: 100, scale: 1 } } })
            property var subjectSettings: ({ strokes: [] })
            property var loadedImages: []
            property string currentImage: ""
            property var calls: []
            function setAutoPilotStatus(status) { calls.push(["setAutoPilotStatus", status]) }
            function setAutopilotSettings(settings) { calls.push(["setAutopilotSettings", settings]) }
            function setParam(category, key, value) { calls.push(["setParam", category, key, value]) }
            function setParams(category, params) { calls.push(["setParams", category, params]) }
            function closeImage(index) {
                calls.push(["closeImage", index])
                loadedImages = loadedImages.filter((_, i) => i !== index)
            }
        }
    }

    Component {
        id: readerComponent
        QtObject {
            property string filepath: ""
            property bool applyCameraProfile: true
            property var paths: []
            onFilepathChanged: paths.push(filepath)
        }
    }

    Component {
        id: engineComponent
        QtObject {
            property var calls: []
            function cancelProc() { calls.push(["cancelProc"]) }
            function autoPilot(image, options) { calls.push(["autoPilot", image.uid]) }
            function procRequest(roi) { calls.push(["procRequest", roi]) }
        }
    }

    Component {
        id: integrationsComponent
        QtObject {
            property bool isPluginMode: false
            property string currentImage: ""
            property var loads: []
            function loadImage(path, isExportingRaw) { loads.push([path, isExportingRaw]) }
        }
    }

    Component {
        id: utilsComponent
        QtObject {
            function blankImage() { return null }
            function imageSize(image) { return Qt.size(image.w, image.h) }
        }
    }

    Component {
        id: flowComponent
        EditingFlow {}
    }

    function createFlow(properties) {
        const flow = createTemporaryObject(flowComponent, testCase, Object.assign({
            controlState: createTemporaryObject(controlStateComponent, testCase),
            imageReader: createTemporaryObject(readerComponent, testCase),
            imageProcessor: createTemporaryObject(engineComponent, testCase),
            integrations: createTemporaryObject(integrationsComponent, testCase),
            imageUtils: createTemporaryObject(utilsComponent, testCase),
            imageData: { uid: "u1", filepath: "/a.jpg", image: { w: 40, h: 30 }, applyCameraProfile: true },
            procRoi: Qt.rect(1, 2, 3, 4)
        }, properties || {}))
        verify(flow)
        return flow
    }

    function calls(object, name) {
        return object.calls.filter(call => call[0] === name)
    }

    function test_newInputRunsAutopilotOnlyWhenItCan_data() {
        return [
            { tag: "status on", status: 3, uid: "u1", width: 100, autopilot: true },
            { tag: "status manual", status: 2, uid: "u1", width: 100, autopilot: true },
            { tag: "status off", status: 0, uid: "u1", width: 100, autopilot: false },
            { tag: "no uid", status: 3, uid: "", width: 100, autopilot: false },
            { tag: "no output width", status: 3, uid: "u1", width: null, autopilot: false },
        ]
    }

    function test_newInputRunsAutopilotOnlyWhenItCan(data) {
        const flow = createFlow({ imageData: { uid: data.uid } })
        flow.controlState.currentControls = { autoPilot: data.status, Enhance: { params: { width: data.width } } }
        flow.newInput()
        compare(calls(flow.imageProcessor, "autoPilot").length, data.autopilot ? 1 : 0)
        compare(calls(flow.imageProcessor, "cancelProc").length, data.autopilot ? 1 : 0)
    }

    function test_answersForAnotherInputAreDropped() {
        const flow = createFlow()
        flow.autoPilotFinished("stale", { Enhance: { enabled: true } })
        flow.autoProblemsUpdated("stale", { faceLandmarks: [1] })
        flow.superpixelsGenerated("stale", 5, "pixels", [1])
        flow.maskGenerated("stale", "mask", "processed", flow.controlState.subjectSettings)
        compare(flow.controlState.calls, [])
        compare(flow.imageProcessor.calls, [])
        compare(flow.faceLandmarks, [])
        compare(flow.superpixels, null)
        compare(flow.mask, null)

        // A mask for superseded subject settings is dropped too.
        flow.maskGenerated("u1", "mask", "processed", { strokes: [1] })
        compare(flow.mask, null)

        flow.autoProblemsUpdated("u1", { faceLandmarks: [7], viewportCenter: { x: 3, y: 4 } })
        flow.maskGenerated("u1", "mask", "processed", { strokes: [] })
        compare(flow.faceLandmarks, [7])
        compare(flow.mask, "mask")
        compare(flow.processedMask, "processed")
    }

    function test_autopilotResultIsStoredProcessedAndCentredOnce() {
        const flow = createFlow()
        const centre = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "centreRequested" })
        flow.autoProblemsUpdated("u1", { viewportCenter: { x: 3, y: 4 } })
        flow.autoPilotFinished("u1", { Enhance: { enabled: true } })
        compare(calls(flow.controlState, "setAutoPilotStatus"), [["setAutoPilotStatus", 3]])
        compare(calls(flow.controlState, "setAutopilotSettings").length, 1)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(1, 2, 3, 4)]])
        compare(centre.count, 1)
        compare(centre.signalArguments[0][0], 3)
        flow.autoPilotFinished("u1", {})
        compare(centre.count, 1)
    }

    function test_regionRequestsWaitForTheirTurn_data() {
        return [
            { tag: "loading", props: { isLoading: true } },
            { tag: "exporting", props: { isExporting: true } },
            { tag: "refine mode open", props: { controlsAreLocked: true } },
            { tag: "autopilot processing", status: 1 },
        ]
    }

    function test_regionRequestsWaitForTheirTurn(data) {
        const flow = createFlow(data.props)
        if (data.status !== undefined)
            flow.controlState.currentControls = { autoPilot: data.status }
        flow.procCurrentRoi()
        compare(flow.imageProcessor.calls, [])
    }

    function test_updatedFlagIsClearedBeforeProcessing() {
        const flow = createFlow()
        flow.controlState.currentControls = { autoPilot: 3, Enhance: { params: { width: 100, updated: true } } }
        flow.procCurrentRoi()
        compare(flow.imageProcessor.calls, [])
        compare(flow.controlState.calls, [["setParams", "Enhance", { width: 100, updated: false }]])
        flow.controlState.currentControls = { autoPilot: 3, Enhance: { params: { width: 100, updated: false } } }
        flow.procCurrentRoi()
        compare(calls(flow.imageProcessor, "procRequest").length, 1)
    }

    function test_requestsInOnePassAreCoalesced() {
        const flow = createFlow()
        flow.needsCentering = true
        flow.requestProc(Qt.rect(0, 0, 10, 10), false, true)
        flow.requestProc(Qt.rect(0, 0, 20, 10), false, true)
        flow.requestProc(Qt.rect(0, 0, 0, 10), false, true)
        verify(!flow.needsCentering)
        compare(flow.imageProcessor.calls, [])
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest").length, 1)

        // Nothing is asked while the original is shown on request.
        flow.requestProc(Qt.rect(0, 0, 10, 10), true, true)
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest").length, 1)
    }

    function test_selectingReadsOnlyANewPath() {
        const flow = createFlow()
        flow.selectImage(0, "/a.jpg")
        flow.selectImage(0, "/a.jpg")
        flow.selectImage(-1, "")
        compare(flow.imageReader.paths, ["/a.jpg"])
        compare(calls(flow.imageProcessor, "cancelProc").length, 2)

        // During an export the image already read is processed in full at once.
        flow.isExporting = true
        flow.selectImage(0, "/a.jpg")
        compare(calls(flow.imageProcessor, "cancelProc").length, 2)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(0, 0, 40, 30)]])
    }

    function test_fullProcessingRereadsForTheCameraProfileState_data() {
        return [
            { tag: "read with the profile, wanted without", applied: true, rereads: 1 },
            { tag: "read as wanted", applied: false, rereads: 0 },
            { tag: "map does not say", applied: undefined, rereads: 0 },
        ]
    }

    function test_fullProcessingRereadsForTheCameraProfileState(data) {
        const flow = createFlow({ isExporting: true })
        flow.imageData = { uid: "u1", filepath: "/a.jpg", image: { w: 40, h: 30 }, applyCameraProfile: data.applied }
        flow.controlState.currentImage = "/a.jpg"
        flow.imageReader.filepath = "/a.jpg"
        flow.imageReader.applyCameraProfile = false
        flow.procFull()
        compare(flow.imageReader.paths.length, 1 + 2 * data.rereads)
        compare(calls(flow.imageProcessor, "procRequest").length, 1 - data.rereads)

        // A reader that answers with the same state again is not asked a second time.
        flow.imageData = Object.assign({}, flow.imageData, { uid: "u2" })
        flow.procFull()
        compare(flow.imageReader.paths.length, 1 + 2 * data.rereads)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(0, 0, 40, 30)]].concat(
                    data.rereads === 0 ? [["procRequest", Qt.rect(0, 0, 40, 30)]] : []))

        // The next export may read it again.
        flow.isExporting = false
        flow.isExporting = true
        flow.procFull()
        compare(flow.imageReader.paths.length, 1 + 4 * data.rereads)
    }

    function test_readErrorClosesTheImageThatFailed() {
        const flow = createFlow()
        const failed = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "readFailed" })
        flow.controlState.loadedImages = ["/a.jpg", "/b.jpg", "/c.jpg"]
        flow.imageReader.filepath = "/b.jpg"
        // The user moved on to another image before the error arrived.
        flow.controlState.currentImage = "/c.jpg"
        flow.loadingError("/b.jpg", "broken file")
        compare(flow.controlState.calls, [["closeImage", 1]])
        compare(flow.controlState.loadedImages, ["/a.jpg", "/c.jpg"])
        compare(flow.imageReader.filepath, "")
        compare(failed.count, 1)
        compare(failed.signalArguments[0][1], "broken file")

        flow.loadingError("/a.jpg", "")
        compare(flow.controlState.calls.length, 1)
    }

    function test_readErrorDuringExportGoesToTheQueue() {
        const flow = createFlow({ isExporting: true })
        const queue = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "exportReadFailed" })
        flow.controlState.loadedImages = ["/a.jpg"]
        flow.loadingError("/a.jpg", "broken file")
        compare(queue.count, 1)
        compare(queue.signalArguments[0][0], "/a.jpg")
        compare(queue.signalArguments[0][1], "Could not read image")
        compare(flow.controlState.calls, [])
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
