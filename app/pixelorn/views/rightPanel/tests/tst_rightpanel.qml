import QtQuick
import QtTest
import VControls
import VImageSettings
import VImageProcessor
import pixelorn

Item {
    id: root
    width: 400
    height: 2000

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    // The main window's utilities, reduced to the image size the panel reads.
    QtObject {
        id: imageUtils
        function imageSize(image) { return image ? image.size : Qt.size(-1, -1) }
    }

    // The main window's settings store, reduced to the keys the panel uses.
    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
        property bool aiBrush: true
    }

    QtObject {
        id: imageReader
        property bool loading: false
    }

    QtObject {
        id: writer
        property var filesBeingEstimated: []
    }

    // Engine stand-in: the input image, face findings, the subject mask and the analysis signal.
    QtObject {
        id: engine
        property var inputImage: ({ uid: "u1", filepath: "/photos/a.jpg" })
        property var faceLandmarks: []
        property var mask: null
        property var maskRequests: []
        signal autoProblemsUpdated(string uid, var problems)
        signal startAutoPilot(var inputImage, var params, bool soft)
        function editSubjectMask(image, settings) { maskRequests.push({ image: image, settings: settings }) }
    }

    VControls { id: settingsModel }

    VMaskController { id: brushMask }

    function model(keys) {
        const parameters = {}
        for (const key of keys)
            parameters[key] = { default: 0.5 }
        return { gui: { parameters: parameters } }
    }

    // The engine's model descriptions, which give every image its categories.
    readonly property var modelInfo: ({
        "RAW": { "RAW": model(["param1", "param2"]) },
        "Denoise": { "Low Light": model(["param1", "param2"]), "Severe Noise": model(["param1", "param2"]) },
        "Sharpen": { "Sharpen Standard": model(["lensblur", "motionblur", "noise"]) },
        "Face Recovery": { "Face": model(["param1"]) },
        "Enhance": { "Standard": model(["param1", "param2", "param3"]) },
    })

    Component {
        id: panelComponent
        RightPanel {
            width: 400
            height: 2000
            controlState: settingsModel
            imageWriter: writer
            imageProcessor: engine
            maskController: brushMask
            currentImage: ({ size: Qt.size(4000, 3000) })
            currentSource: settingsModel.currentImage
        }
    }

    SignalSpy { id: autoPilotSpy; signalName: "autoPilotRequested" }
    SignalSpy { id: estimateSpy; signalName: "estimateFileSize" }
    SignalSpy { id: procSpy; signalName: "procRequested" }
    SignalSpy { id: cropAppliedSpy; signalName: "cropApplied" }
    SignalSpy { id: cropCanceledSpy; signalName: "cropCanceled" }
    SignalSpy { id: superpixelSpy; signalName: "procSuperpixels" }

    // Autopilot's choice for a JPEG with two faces, an upscale of 2x.
    readonly property var autopilotResult: ({
        "Denoise": { category: "Denoise", enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } },
        "Sharpen": { category: "Sharpen", enabled: false, model: "Sharpen Standard", params: { lensblur: 0.5, motionblur: 0, noise: 0.2 } },
        "Face Recovery": { category: "Face Recovery", enabled: true, model: "", params: { param1: 0.8, selectedFaces: [0, 1] } },
        "Enhance": { category: "Enhance", enabled: true, model: "Standard",
                     params: { scale: 2, width: 8000, height: 6000, mode: "scale", param1: 0.2, param2: 0.3, param3: 0.1 } },
    })

    TestCase {
        id: testCase
        name: "RightPanel"
        when: windowShown

        property var panel

        function initTestCase() {
            settingsModel.modelParamInfo = root.modelInfo
        }

        function init() {
            settingsModel.reset()
            settingsModel.loadImages(["/photos/a.jpg", "/photos/b.dng", "/photos/c.jpg"])
            settingsModel.currentIndex = 0
            engine.faceLandmarks = []
            engine.maskRequests = []
            engine.inputImage = { uid: "u1", filepath: "/photos/a.jpg" }
            panel = createTemporaryObject(panelComponent, root)
            verify(panel)
            // The scaling box's first refresh after the image became current.
            settle()
            for (const spy of [autoPilotSpy, estimateSpy, procSpy, cropAppliedSpy, cropCanceledSpy, superpixelSpy]) {
                spy.target = panel
                spy.clear()
            }
        }

        function section(name) {
            const item = findChild(panel, name)
            verify(item, name)
            return item
        }

        function runAutopilot(settings) {
            settingsModel.setAutoPilotStatus(VImageSettings.On)
            settingsModel.setAutopilotSettings(settings)
        }

        // The information box grows to the refine controls in a short animation.
        function waitForInfoBox() {
            const box = findChild(panel, "infoBox")
            const faces = findChild(panel, "faceControls")
            tryVerify(() => box.height === faces.implicitHeight)
        }

        function waitPastDoubleClick() {
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
        }

        function settle() {
            wait(0)
            wait(0)
        }

        function test_autopilot_round() {
            // While Autopilot works, every section is inert, collapsed and drawn as off.
            compare(settingsModel.currentControls.autoPilot, VImageSettings.Processing)
            for (const name of ["denoiseSection", "sharpenSection", "faceSection", "enhanceSection"])
                verify(!section(name).enabled, name)
            verify(!findChild(panel, "scalingFrame").children[0].enabled)

            engine.faceLandmarks = [{}, {}]
            engine.autoProblemsUpdated("u1", { faceLandmarks: [{}, {}], salientRatio: 0.3 })
            runAutopilot(autopilotResult)
            settle()

            const denoise = section("denoiseSection")
            verify(denoise.enabled && denoise.on)
            verify(!denoise.modified)
            verify(findChild(denoise, "autoPilotMark").visible)
            verify(!findChild(denoise, "autoPilotMark").modified)
            verify(!panel.controlsModified)

            // An edit through the section's slider makes the image modified ...
            mouseClick(findChild(denoise, "row"))
            verify(denoise.expanded)
            const strength = findChild(denoise, "strength")
            compare(strength.value, 40)
            strength.value = 55
            compare(settingsModel.currentControls.Denoise.params.param1, 0.55)
            verify(denoise.modified)
            verify(panel.controlsModified)
            verify(findChild(denoise, "autoPilotMark").modified)

            // ... one step of 0.01 from Autopilot's value still counts as Autopilot's ...
            strength.value = 41
            verify(!panel.controlsModified)
            // ... and undoing the edit leaves it unmodified.
            strength.value = 40
            compare(settingsModel.currentControls.Denoise.params.param1, 0.4)
            verify(!denoise.modified)
            verify(!panel.controlsModified)
        }

        function test_section_clicks() {
            runAutopilot(autopilotResult)
            settle()
            const sharpen = section("sharpenSection")
            verify(!sharpen.on)
            // A row click on an off, unlocked section switches it on and opens it in one click.
            mouseClick(findChild(sharpen, "row"))
            verify(sharpen.on)
            verify(sharpen.expanded)
            verify(findChild(sharpen, "body").visible)
            // A second click closes it and leaves it on.
            waitPastDoubleClick()
            mouseClick(findChild(sharpen, "row"))
            verify(sharpen.on)
            verify(!sharpen.expanded)
            // The switch turns it off and leaves the body closed.
            mouseClick(findChild(sharpen, "switch"))
            verify(!sharpen.on)
            verify(!settingsModel.currentControls.Sharpen.enabled)

            // Enhance at 2x is locked: on, and its row only opens and closes the body.
            const enhance = section("enhanceSection")
            verify(enhance.locked)
            compare(enhance.lockedText, "Enhance Resolution must be enabled when upscaling your image. To disable this module, set Upscale to 1x (below).")
            verify(!findChild(enhance, "switch").enabled)
            mouseClick(findChild(enhance, "row"))
            verify(enhance.expanded)
            verify(enhance.on)

            // Processing makes every section inert and collapsed, drawn as off.
            settingsModel.setAutoPilotStatus(VImageSettings.Processing)
            verify(!enhance.enabled)
            verify(!enhance.on)
            verify(!enhance.expanded)
            verify(!findChild(enhance, "switch").checked)
            settingsModel.setAutoPilotStatus(VImageSettings.On)
            verify(enhance.on)
            verify(!enhance.expanded)
        }

        function test_locked_off_section_ignores_clicks() {
            // No face detection yet: Face Recovery is off and locked.
            const settings = JSON.parse(JSON.stringify(autopilotResult))
            settings["Face Recovery"] = { category: "Face Recovery", enabled: false, model: "", params: { param1: 0.8 } }
            runAutopilot(settings)
            settle()
            const face = section("faceSection")
            verify(face.locked)
            compare(face.lockedText, "Face detection must be run on this image before using face recovery")
            mouseClick(findChild(face, "row"))
            verify(!face.on)
            verify(!face.expanded)

            // Detection ran and found nobody.
            settings["Face Recovery"].params.selectedFaces = []
            settingsModel.setAutopilotSettings(settings)
            engine.faceLandmarks = []
            verify(face.locked)
            compare(face.lockedText, "No faces detected in this image.")
            engine.faceLandmarks = [{}, {}, {}]
            verify(!face.locked)
        }

        function test_face_toggle_takes_autopilot_selection() {
            const settings = JSON.parse(JSON.stringify(autopilotResult))
            settings["Face Recovery"] = { category: "Face Recovery", enabled: false, model: "", params: { param1: 0.8, selectedFaces: [0, 2] } }
            runAutopilot(settings)
            engine.faceLandmarks = [{}, {}, {}]
            settle()
            const face = section("faceSection")
            mouseClick(findChild(face, "switch"))
            compare(Array.from(settingsModel.currentControls["Face Recovery"].params.selectedFaces), [0, 2])
            mouseClick(findChild(face, "switch"))
            compare(Array.from(settingsModel.currentControls["Face Recovery"].params.selectedFaces), [])
        }

        function test_output_size_change() {
            runAutopilot(autopilotResult)
            settle()
            const scaling = findChild(panel, "scalingFrame").children[0]
            autoPilotSpy.clear()
            estimateSpy.clear()
            scaling.setScale(4)
            compare(settingsModel.currentControls.Enhance.params.scale, 4)
            compare(settingsModel.currentControls.Enhance.params.width, 16000)
            compare(settingsModel.currentControls.Enhance.params.updated, true)
            compare(autoPilotSpy.count, 1)
            compare(autoPilotSpy.signalArguments[0][0], true)
            compare(estimateSpy.count, 1)
            // The same size again changes nothing and asks for nothing.
            scaling.setScale(4)
            compare(autoPilotSpy.count, 1)
            compare(estimateSpy.count, 1)

            // With Autopilot off, only an estimate is asked for.
            settingsModel.setAutoPilotStatus(VImageSettings.Off)
            scaling.setScale(1)
            compare(autoPilotSpy.count, 1)
            compare(estimateSpy.count, 2)
        }

        // A scale button clicked at the panel's end: Autopilot answers with fewer sections above,
        // yet the buttons stay under the pointer until it leaves the box.
        function test_scale_buttons_stay_under_the_pointer() {
            const panelOfHalf = createTemporaryObject(panelComponent, root, { height: 500 })
            runAutopilot(autopilotResult)
            settle()
            const view = findChild(panelOfHalf, "scroll").contentItem
            tryVerify(() => view.contentHeight > view.height + 100)
            view.contentY = view.contentHeight - view.height
            const place = button => {
                const b = findChild(panelOfHalf, "scaleButton" + button)
                return b.mapToItem(root, b.width / 2, b.height / 2)
            }
            const one = place("1x")
            const two = place("2x")
            mouseMove(root, one.x, one.y)
            mouseClick(root, one.x, one.y)
            compare(settingsModel.currentControls.Enhance.params.scale, 1)
            const answer = JSON.parse(JSON.stringify(autopilotResult))
            answer.Denoise.enabled = false
            answer["Face Recovery"].enabled = false
            answer.Enhance.params.scale = 1
            runAutopilot(answer)
            wait(300)
            compare(place("1x"), one)
            mouseClick(root, two.x, two.y)
            compare(settingsModel.currentControls.Enhance.params.scale, 2)
            // Once the pointer leaves, the panel ends where its sections end.
            mouseMove(root, 5, 5)
            tryCompare(view, "contentHeight", findChild(panelOfHalf, "scroll").contentChildren[0].implicitHeight)
        }

        function test_enhance_switched_on_when_upscaling() {
            const settings = JSON.parse(JSON.stringify(autopilotResult))
            settings.Enhance.enabled = false
            runAutopilot(settings)
            settle()
            // Locked at 2x, so it may not stay off.
            verify(section("enhanceSection").locked)
            verify(settingsModel.currentControls.Enhance.enabled)
        }

        function test_file_size_estimate() {
            runAutopilot(autopilotResult)
            settle()
            const scaling = findChild(panel, "scalingFrame").children[0]
            panel.updateFileSizeEstimate(1000)
            compare(scaling.fileSize, 4000)
            panel.fileSizeEstimateError("Estimate failed")
            compare(scaling.fileSizeError, "Estimate failed")
            settingsModel.setParam("Enhance", "enabled", false)
            settingsModel.setParam("Enhance", "scale", 1)
            panel.updateFileSizeEstimate(1000)
            compare(scaling.fileSize, 1000)
            compare(scaling.fileSizeError, "")
            settingsModel.currentIndex = 2
            compare(scaling.fileSize, 0)
        }

        function test_save_button_text() {
            const save = findChild(panel, "saveButton")
            compare(save.text, "Save 3 Images")
            settingsModel.closeImage(2)
            settingsModel.closeImage(1)
            compare(save.text, "Save Image")
            vIntegrations.isPluginMode = true
            vIntegrations.pluginDisplayName = "Photo Host"
            compare(save.text, "Save to Photo Host")
            // A name given as markup is shown as it is: its line break tag breaks no line.
            vIntegrations.pluginDisplayName = "<b>Photo</b><br>Host"
            compare(save.contentItem.text, "Save to <b>Photo</b><br>Host")
            compare(save.contentItem.lineCount, 1)
            vIntegrations.isPluginMode = false
            vIntegrations.pluginDisplayName = ""
        }

        function test_noise_section_follows_the_current_image() {
            verify(section("denoiseSection").visible)
            verify(!section("rawSection").visible)
            settingsModel.currentIndex = 1
            verify(section("rawSection").visible)
            verify(!section("denoiseSection").visible)
            settingsModel.currentIndex = 2
            verify(section("denoiseSection").visible)
        }

        function test_face_mode() {
            runAutopilot(autopilotResult)
            engine.faceLandmarks = [{}, {}]
            settle()
            findChild(panel, "faceSection").loader.item.selectFaces()
            waitForInfoBox()
            verify(panel.controlsAreLocked)
            verify(panel.shouldShowFaces)
            compare(findChild(panel, "modeTitle").text, "Faces")
            verify(!findChild(panel, "saveButton").visible)

            // Done with no face selected switches Face Recovery off, and the region is processed.
            mouseClick(findChild(panel, "selectNone"))
            mouseClick(findChild(panel, "primaryRefineButton"))
            verify(!panel.controlsAreLocked)
            verify(!settingsModel.currentControls["Face Recovery"].enabled)
            tryCompare(procSpy, "count", 1)

            // Cancel restores the selection and enables by it.
            findChild(panel, "faceSection").loader.item.selectFaces()
            waitForInfoBox()
            mouseClick(findChild(panel, "selectAll"))
            compare(Array.from(settingsModel.currentControls["Face Recovery"].params.selectedFaces), [0, 1])
            verify(!findChild(panel, "selectAll").enabled)
            verify(findChild(panel, "selectNone").enabled)
            panel.closeRefineMode()
            compare(Array.from(settingsModel.currentControls["Face Recovery"].params.selectedFaces), [])
            verify(!settingsModel.currentControls["Face Recovery"].enabled)
            verify(!panel.controlsAreLocked)
        }

        function test_crop_mode() {
            panel.closeRefineMode()
            compare(cropCanceledSpy.count, 0)
            // Inert while Autopilot works.
            verify(!findChild(panel, "cropButton").enabled)
            runAutopilot(autopilotResult)
            mouseClick(findChild(panel, "cropButton"))
            verify(panel.shouldShowCrop)
            compare(findChild(panel, "primaryRefineButton").text, "Apply Crop")
            verify(findChild(panel, "betaTag").visible)
            mouseClick(findChild(panel, "primaryRefineButton"))
            compare(cropAppliedSpy.count, 1)
            verify(!panel.shouldShowCrop)
            mouseClick(findChild(panel, "cropButton"))
            panel.closeRefineMode()
            compare(cropCanceledSpy.count, 1)
            verify(!panel.controlsAreLocked)
        }

        function test_subject_mode_cancel_restores_settings() {
            const autoPilotBefore = autoPilotSpy.count
            openRefineMode("subject")
            compare(superpixelSpy.count, 1)
            verify(panel.editingSubject)
            verify(panel.shouldShowSubject)
            compare(findChild(panel, "modeTitle").text, "Subject")
            const before = settingsModel.subjectSettings.model
            findChild(panel, "subjectTypes").setValue("Portrait")
            compare(settingsModel.subjectSettings.model, "Portrait")
            verify(panel.busyGenerating)
            mouseClick(findChild(panel, "cancelRefineButton"))
            compare(settingsModel.subjectSettings.model, before)
            verify(!panel.editingSubject)
            compare(autoPilotSpy.count, autoPilotBefore + 1)
            compare(autoPilotSpy.signalArguments[autoPilotSpy.count - 1][0], false)
        }

        // What the Autopilot box's openRefineMode(mode) reaches.
        function openRefineMode(mode) {
            findChild(panel, "autoPilotControls").openRefineMode(mode)
        }
    }
}
