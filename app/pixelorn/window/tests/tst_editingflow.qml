import QtQuick
import QtTest
import VControls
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
            property string currentImage: "/a.jpg"
            property var calls: []
            function setAutoPilotStatus(status) { calls.push(["setAutoPilotStatus", status]) }
            function setAutopilotSettings(settings) { calls.push(["setAutopilotSettings", settings]) }
            function setParam(category, key, value) { calls.push(["setParam", category, key, value]) }
            function setParams(category, params) { calls.push(["setParams", category, params]) }
            function closeImage(index) {
                calls.push(["closeImage", index])
                loadedImages = loadedImages.filter((_, i) => i !== index)
            }
            function setCropRoi(rect) { calls.push(["setCropRoi", rect]) }
            function forgetSelectedFaces() { calls.push(["forgetSelectedFaces"]) }
            function setSubjectSettings(settings) { calls.push(["setSubjectSettings", settings]) }
            property var modified: []
            function isModifiedFromAutopilot(path) { return modified.indexOf(path) >= 0 }
            function isSubjectModified(path) { return false }
            function getControls(index) { return { subjectSettings: { model: "Subject", feathering: 2 } } }
            function setControls(index, controls) { calls.push(["setControls", index, controls]) }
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
            function autoPilot(image, options) { calls.push(["autoPilot", image.uid, options]) }
            function procRequest(roi) { calls.push(["procRequest", roi]) }
        }
    }

    Component {
        id: integrationsComponent
        QtObject {
            property bool isPluginMode: false
            property string currentImage: ""
            property var loads: []
            property var cropRects: []
            function loadImage(path, isExportingRaw) { loads.push([path, isExportingRaw]) }
            function setCropRect(rect) { cropRects.push(rect) }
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

    function test_newInputTakesTheEnginesNewMap() {
        const flow = createFlow()
        flow.controlState.currentImage = "/b.jpg"
        flow.newInput({ uid: "u2", filepath: "/b.jpg", image: { w: 4, h: 3 } })
        compare(flow.imageData.uid, "u2")
        compare(calls(flow.imageProcessor, "autoPilot"), [["autoPilot", "u2", undefined]])
        // Its answer is taken.
        flow.autoPilotFinished("u2", {})
        compare(calls(flow.controlState, "setAutopilotSettings").length, 1)
    }

    function test_heldAutopilotRunsOnceAsLastAsked() {
        const flow = createFlow({ autopilotHeld: true })
        flow.newInput({ uid: "u2", filepath: "/a.jpg", image: { w: 4, h: 3 } })
        flow.newInput({ uid: "u3", filepath: "/a.jpg", image: { w: 4, h: 3 } })
        compare(calls(flow.imageProcessor, "autoPilot"), [])
        flow.autopilotHeld = false
        compare(calls(flow.imageProcessor, "autoPilot"), [["autoPilot", "u3", undefined]])
        flow.autopilotHeld = true
        flow.autopilotHeld = false
        compare(calls(flow.imageProcessor, "autoPilot").length, 1)

        // Requests from the panel wait as well; the last one is run. An export is never held.
        const requested = createFlow({ autopilotHeld: true })
        requested.autoPilotRequested(true)
        requested.runFaceDetection()
        compare(calls(requested.imageProcessor, "autoPilot"), [])
        requested.autopilotHeld = false
        compare(calls(requested.imageProcessor, "autoPilot"), [["autoPilot", "u1", { faceDetection: "auto" }]])
        const exporting = createFlow({ autopilotHeld: true, isExporting: true })
        exporting.newInput()
        compare(calls(exporting.imageProcessor, "autoPilot"), [["autoPilot", "u1", undefined]])

        // An input that needs no Autopilot drops the one waiting.
        const dropped = createFlow({ autopilotHeld: true })
        dropped.newInput()
        dropped.controlState.currentControls = { autoPilot: 0, Enhance: { params: { width: 100 } } }
        dropped.newInput()
        dropped.autopilotHeld = false
        compare(calls(dropped.imageProcessor, "autoPilot"), [])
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

        // After a switch the input is the image shown before until the new one is read: its
        // answers no longer reach the settings of the image now current.
        flow.controlState.currentImage = "/b.jpg"
        flow.autoPilotFinished("u1", { Enhance: { enabled: true } })
        flow.autoProblemsUpdated("u1", { faceLandmarks: [1] })
        flow.superpixelsGenerated("u1", 5, "pixels", [1])
        flow.maskGenerated("u1", "mask", "processed", flow.controlState.subjectSettings)
        compare(flow.controlState.calls, [])
        compare(flow.faceLandmarks, [])
        compare(flow.mask, null)
        flow.controlState.currentImage = "/a.jpg"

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
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(1, 2, 3, 4)]])
        compare(centre.count, 1)
        compare(centre.signalArguments[0][0], 3)
        flow.autoPilotFinished("u1", {})
        compare(centre.count, 1)
    }

    // The engine takes the settings as they are when a region is asked for.
    Component {
        id: settingsWatchingEngineComponent
        QtObject {
            property QtObject controlState
            property var storedAtRequests: []
            function cancelProc() {}
            function autoPilot(image, options) {}
            function procRequest(roi) {
                storedAtRequests.push(controlState.calls.some(call => call[0] === "setAutopilotSettings"))
            }
        }
    }

    function test_autopilotResultIsStoredBeforeProcessing_data() {
        return [
            { tag: "exporting", exporting: true },
            { tag: "previewing", exporting: false },
        ]
    }

    // Storing the result settles the image's settings (an upscaled image gets Enhance there), so
    // it comes before any processing.
    function test_autopilotResultIsStoredBeforeProcessing(data) {
        const controlState = createTemporaryObject(controlStateComponent, testCase)
        const engine = createTemporaryObject(settingsWatchingEngineComponent, testCase, { controlState: controlState })
        const flow = createFlow({ controlState: controlState, imageProcessor: engine, isExporting: data.exporting })
        flow.autoPilotFinished("u1", { Enhance: { enabled: false } })
        wait(0)
        compare(engine.storedAtRequests, [true])
    }

    // A new image is centred on Autopilot's choice although its view asked for regions while
    // Autopilot ran; a region asked for afterwards (the user's) stops the centring.
    function test_newImageIsCentredOnAutopilotsChoice() {
        const flow = createFlow()
        const centre = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "centreRequested" })
        flow.needsCentering = false
        flow.controlState.currentControls = { autoPilot: 1 }
        flow.controlState.currentImage = "/b.jpg"
        flow.newInput({ uid: "u1", filepath: "/b.jpg" })
        flow.requestProc(Qt.rect(0, 0, 10, 10), false, true)
        flow.autoProblemsUpdated("u1", { viewportCenter: { x: 30, y: 40 } })
        flow.autoPilotFinished("u1", {})
        compare(centre.count, 1)
        compare([centre.signalArguments[0][0], centre.signalArguments[0][1]], [30, 40])

        flow.controlState.currentImage = "/c.jpg"
        flow.newInput({ uid: "u2", filepath: "/c.jpg" })
        flow.controlState.currentControls = { autoPilot: 3 }
        flow.requestProc(Qt.rect(0, 0, 10, 10), false, true)
        flow.autoProblemsUpdated("u2", { viewportCenter: { x: 5, y: 6 } })
        flow.autoPilotFinished("u2", {})
        compare(centre.count, 1)
    }

    function test_regionRequestsWaitForTheirTurn_data() {
        return [
            { tag: "loading", props: { isLoading: true } },
            { tag: "exporting", props: { isExporting: true } },
            { tag: "refine mode open", props: { controlsAreLocked: true } },
            { tag: "autopilot processing", status: 1 },
            { tag: "no region yet", props: { procRoi: Qt.rect(0, 0, 0, 0) } },
        ]
    }

    function test_regionRequestsWaitForTheirTurn(data) {
        const flow = createFlow()
        for (const key in data.props || {})
            flow[key] = data.props[key]
        flow.imageProcessor.calls = []
        if (data.status !== undefined)
            flow.controlState.currentControls = { autoPilot: data.status }
        flow.procCurrentRoi()
        wait(0)
        compare(flow.imageProcessor.calls, [])
    }

    function test_updatedFlagIsClearedBeforeProcessing() {
        const flow = createFlow()
        flow.controlState.currentControls = { autoPilot: 3, Enhance: { params: { width: 100, updated: true } } }
        flow.procCurrentRoiNow()
        compare(flow.imageProcessor.calls, [])
        compare(flow.controlState.calls, [["setParams", "Enhance", { width: 100, updated: false }]])
        flow.controlState.currentControls = { autoPilot: 3, Enhance: { params: { width: 100, updated: false } } }
        flow.procCurrentRoiNow()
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

    // The image already read staying current (another one before it closed) is neither read again
    // nor stopped: its processing goes on.
    function test_selectingReadsOnlyANewPath() {
        const flow = createFlow()
        flow.selectImage(0, "/a.jpg")
        flow.selectImage(0, "/a.jpg")
        flow.selectImage(-1, "")
        compare(flow.imageReader.paths, ["/a.jpg"])
        compare(calls(flow.imageProcessor, "cancelProc").length, 1)

        // During an export the image already read is processed in full at once.
        flow.isExporting = true
        flow.selectImage(0, "/a.jpg")
        compare(calls(flow.imageProcessor, "cancelProc").length, 1)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(0, 0, 40, 30)]])
    }

    function test_fullProcessingRereadsForTheCameraProfileState() {
        const flow = createFlow({ isExporting: true })
        flow.controlState.currentImage = "/a.jpg"
        flow.imageReader.filepath = "/a.jpg"
        flow.imageReader.applyCameraProfile = false
        flow.procFull()
        compare(flow.imageReader.paths, ["/a.jpg", "", "/a.jpg"])
        compare(calls(flow.imageProcessor, "procRequest").length, 0)

        // A reader that answers with the same state again is not asked a second time.
        flow.procFull()
        compare(flow.imageReader.paths.length, 3)
        compare(calls(flow.imageProcessor, "procRequest"), [["procRequest", Qt.rect(0, 0, 40, 30)]])

        // The next entry may be read again once more.
        flow.procFull()
        compare(flow.imageReader.paths.length, 5)

        // A map without the flag is processed as it is.
        flow.imageData = { uid: "u2", filepath: "/a.jpg", image: { w: 4, h: 3 } }
        flow.procFull()
        compare(flow.imageReader.paths.length, 5)
        compare(calls(flow.imageProcessor, "procRequest")[1], ["procRequest", Qt.rect(0, 0, 4, 3)])
    }

    function test_aFailedReadDuringAnExportIsNotProcessed() {
        const flow = createFlow({ isExporting: true })
        flow.controlState.currentImage = "/a.jpg"
        flow.imageData = { uid: "u2", filepath: "/a.jpg" }
        flow.procFull()
        compare(calls(flow.imageProcessor, "procRequest"), [])
        compare(flow.imageReader.paths, [])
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
        compare(queue.signalArguments[0][0], "Could not read image")
        compare(flow.controlState.calls, [])
    }

    function test_storesInOnePassMakeOneRequest() {
        const flow = createFlow()
        // An Autopilot result stores settings, which changes the engine's params several times.
        flow.autoPilotFinished("u1", { Enhance: { enabled: true } })
        flow.paramsChanged(true, false, false)
        flow.paramsChanged(true, false, false)
        flow.roiUpdated()
        compare(calls(flow.imageProcessor, "procRequest").length, 0)
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest").length, 1)

        // No before-image (the export dialog is open), the navigator shows the original, or no
        // region: a settings change asks nothing.
        flow.paramsChanged(false, false, false)
        flow.paramsChanged(true, true, false)
        flow.paramsChanged(true, false, true)
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest").length, 1)
    }

    function test_cropChangeProcessesOnceTheRegionFollows() {
        const flow = createFlow()
        flow.readerCropRectChanged(Qt.rect(0.1, 0.2, 0.5, 0.5))
        compare(flow.controlState.calls, [["setCropRoi", Qt.rect(0.1, 0.2, 0.5, 0.5)]])
        verify(flow.procAfterRoiUpdated)
        flow.roiUpdated()
        flow.roiUpdated()
        wait(0)
        compare(calls(flow.imageProcessor, "procRequest").length, 1)
        verify(!flow.procAfterRoiUpdated)

        // The empty rectangle of crop mode stores nothing and processes nothing.
        flow.cropModeShown = true
        flow.readerCropRectChanged(Qt.rect(0, 0, 0, 0))
        compare(calls(flow.controlState, "setCropRoi").length, 1)
        verify(!flow.procAfterRoiUpdated)

        // In plug-in mode the host hears of every rectangle.
        flow.integrations.isPluginMode = true
        flow.readerCropRectChanged(Qt.rect(0, 0, 1, 1))
        compare(flow.integrations.cropRects, [Qt.rect(0, 0, 1, 1)])
    }

    function test_cropModeStartsFromTheCurrentImagesCrop() {
        const flow = createFlow({ currentCropRect: Qt.rect(0.25, 0.25, 0.5, 0.5) })
        // A rectangle drawn on an earlier image is still pending.
        flow.cropRect = Qt.rect(0, 0, 0.3, 0.3)
        flow.cropModeShown = true
        compare(flow.cropRect, Qt.rect(0.25, 0.25, 0.5, 0.5))

        // Applying it unchanged keeps the image's crop, and Autopilot reruns on the cropped image.
        flow.cropApplied()
        compare(calls(flow.controlState, "setCropRoi"), [["setCropRoi", Qt.rect(0.25, 0.25, 0.5, 0.5)]])
        compare(calls(flow.controlState, "setSubjectSettings"), [["setSubjectSettings", { strokes: [] }]])
        compare(calls(flow.controlState, "setAutoPilotStatus"), [["setAutoPilotStatus", 1]])
        compare(calls(flow.imageProcessor, "autoPilot").length, 1)

        flow.cropCanceled()
        compare(flow.cropRect, Qt.rect(0, 0, 1, 1))
    }

    Component {
        id: settingsModelComponent
        VControls {
            autopilotUpscalingType: "none"
            modelParamInfo: ({ "Face Recovery": { "Face Recovery": {} }, "Sharpen": { "Standard": {} } })
        }
    }

    // Face indices name the faces of the image as cropped: after a crop the next Autopilot result
    // selects them again, also where the user had changed the selection.
    function test_cropLetsTheNextAutopilotResultSelectTheFaces() {
        const settingsModel = createTemporaryObject(settingsModelComponent, testCase)
        settingsModel.loadImages(["/a.jpg"])
        settingsModel.currentIndex = 0
        const flow = createFlow({ controlState: settingsModel })
        const answer = faces => ({ "Face Recovery": { enabled: true, params: { selectedFaces: faces } } })
        const selected = () => settingsModel.currentControls["Face Recovery"].params.selectedFaces

        flow.autoPilotFinished("u1", answer([0, 1, 2]))
        settingsModel.setParam("Face Recovery", "selectedFaces", [1, 2])
        compare(selected(), [1, 2])
        flow.cropModeShown = true
        flow.cropRect = Qt.rect(0.3, 0, 0.7, 1)
        flow.cropApplied()
        compare(calls(flow.imageProcessor, "autoPilot").length, 1)
        flow.autoPilotFinished("u1", answer([0, 1]))
        compare(selected(), [0, 1])
    }

    // A selection narrower than one pixel of the image is stored as one pixel, never as an empty
    // crop, which would read as none.
    function test_appliedCropCoversAPixel() {
        const flow = createFlow({ imageData: { uid: "u1", filepath: "/a.jpg", image: { w: 160, h: 120 },
                                               applyCameraProfile: true, fullSize: Qt.size(160, 120) } })
        flow.cropModeShown = true
        flow.cropRect = Qt.rect(0.5, 0.25, 0.002, 0.5)
        flow.cropApplied()
        const stored = calls(flow.controlState, "setCropRoi")[0][1]
        compare(Math.trunc(stored.width * 160), 1)
        compare(Math.trunc(stored.height * 120), 60)
        compare(Qt.rect(stored.x, stored.y, 0, stored.height), Qt.rect(0.5, 0.25, 0, 0.5))
    }

    function test_autopilotRequestsFromThePanel() {
        const flow = createFlow()
        flow.controlState.currentImage = "/a.jpg"
        flow.autoPilotRequested(true)
        compare(calls(flow.controlState, "setAutoPilotStatus").length, 0)
        compare(calls(flow.imageProcessor, "autoPilot").length, 1)
        flow.autoPilotRequested(false)
        compare(calls(flow.controlState, "setAutoPilotStatus"), [["setAutoPilotStatus", 1]])
        compare(calls(flow.imageProcessor, "autoPilot").length, 2)

        // Not while cropping, nor for an image that is not the engine's input yet.
        flow.cropModeShown = true
        flow.autoPilotRequested(false)
        flow.cropModeShown = false
        flow.controlState.currentImage = "/b.jpg"
        flow.autoPilotRequested(false)
        compare(calls(flow.imageProcessor, "autoPilot").length, 2)

        flow.runFaceDetection()
        compare(calls(flow.imageProcessor, "autoPilot")[2], ["autoPilot", "u1", { faceDetection: "auto" }])
    }

    function test_runFacesStaysWithItsImage() {
        const flow = createFlow()
        flow.controlState.loadedImages = ["/a.jpg", "/b.jpg"]
        const a = { uid: "a1", filepath: "/a.jpg", image: { w: 4, h: 3 } }
        const b = { uid: "b1", filepath: "/b.jpg", image: { w: 4, h: 3 } }
        flow.newInput(a)
        flow.runFaceDetection()
        const faces = { faceDetection: "auto" }

        // Switching away and back reads each image again; only the image Run was used on keeps it,
        // also after a crop.
        flow.newInput(b)
        flow.newInput(Object.assign({}, a, { uid: "a2" }))
        flow.cropApplied()
        compare(calls(flow.imageProcessor, "autoPilot"), [["autoPilot", "a1", undefined],
                                                          ["autoPilot", "a1", faces],
                                                          ["autoPilot", "b1", undefined],
                                                          ["autoPilot", "a2", faces],
                                                          ["autoPilot", "a2", faces]])

        // A closed image is forgotten, so the same file opened again follows the preference.
        flow.controlState.closeImage(0)
        flow.controlState.loadedImages = ["/b.jpg", "/a.jpg"]
        flow.newInput(Object.assign({}, a, { uid: "a3" }))
        compare(calls(flow.imageProcessor, "autoPilot")[5], ["autoPilot", "a3", undefined])
    }

    function test_facesAndStrokes() {
        const flow = createFlow()
        flow.controlState.currentControls = { "Face Recovery": { params: { selectedFaces: [0, 2] } } }
        flow.toggleFace(2)
        flow.toggleFace(5)
        compare(calls(flow.controlState, "setParam"), [["setParam", "Face Recovery", "selectedFaces", [0]],
                                                       ["setParam", "Face Recovery", "selectedFaces", [0, 2, 5]]])
        flow.controlState.subjectSettings = { model: "Subject", strokes: [{ x: 1 }] }
        flow.addStroke({ x: 2 })
        compare(calls(flow.controlState, "setSubjectSettings"),
                [["setSubjectSettings", { strokes: [{ x: 1 }, { x: 2 }] }]])
    }

    function test_newDefaultSubjectReachesUnchangedImages() {
        const flow = createFlow({ defaultSubjectType: "Portrait" })
        const close = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "refineModeCloseRequested" })
        flow.controlState.loadedImages = ["/a.jpg", "/b.jpg"]
        flow.controlState.modified = ["/a.jpg"]
        flow.defaultSubjectChanged()
        compare(close.count, 1)
        compare(calls(flow.controlState, "setControls"),
                [["setControls", 1, { subjectSettings: { model: "Portrait", feathering: 2 } }]])
        compare(calls(flow.imageProcessor, "autoPilot").length, 1)
    }

    function test_newInputAsksForAnEstimateOutsideAnExport() {
        const flow = createFlow()
        const estimates = createTemporaryObject(spyComponent, testCase, { target: flow, signalName: "estimateRequested" })
        flow.newInput()
        compare(estimates.count, 1)
        compare(estimates.signalArguments[0][0].uid, "u1")
        flow.isExporting = true
        flow.newInput()
        flow.isExporting = false
        flow.imageData = { uid: "" }
        flow.newInput()
        compare(estimates.count, 1)
    }

    function test_readErrorInPluginModeClosesOnDismissal() {
        const flow = createFlow({ closeOnDismissal: true })
        flow.controlState.loadedImages = ["/a.jpg"]
        flow.loadingError("/a.jpg", "broken file")
        compare(flow.controlState.calls, [])
        flow.closeImageByPath("/a.jpg")
        compare(flow.controlState.calls, [["closeImage", 0]])
    }

    function test_facesOfAnotherFileAreDroppedOnANewInput() {
        const flow = createFlow()
        flow.newInput()
        flow.autoProblemsUpdated("u1", { faceLandmarks: [7] })
        // A re-read of the same file keeps its faces.
        flow.imageData = { uid: "u2", filepath: "/a.jpg" }
        flow.newInput()
        compare(flow.faceLandmarks, [7])
        flow.imageData = { uid: "u3", filepath: "/b.jpg" }
        flow.newInput()
        compare(flow.faceLandmarks, [])
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
