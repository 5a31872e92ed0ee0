import QtQuick
import QtTest
import VControls
import VImageSettings
import pixelorn

Item {
    id: root
    width: 400
    height: 1200

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    QtObject {
        id: imageUtils
        function imageSize(image) { return image ? image.size : Qt.size(-1, -1) }
    }

    QtObject {
        id: mainSettings
        property color maskOverlayColor: "red"
        property real maskOverlayOpacity: 0.5
    }

    QtObject {
        id: engine
        property var inputImage: ({ uid: "u1", filepath: "/photos/a.jpg" })
        property var faceLandmarks: []
        property var mask: null
        signal autoProblemsUpdated(string uid, var problems)
        signal startAutoPilot(var inputImage, var params, bool soft)
    }

    VControls { id: settingsModel }

    function model(keys) {
        const parameters = {}
        for (const key of keys)
            parameters[key] = { default: 0.5 }
        return { gui: { parameters: parameters } }
    }

    readonly property var modelInfo: ({
        "Denoise": { "Low Light": model(["param1", "param2"]), "Severe Noise": model(["param1", "param2"]) },
        "RAW": { "RAW": model(["param1", "param2"]), "RAW Strong": model(["param1", "param2", "param1_strong", "param2_strong"]) },
        "Sharpen": { "Sharpen Standard": model(["lensblur", "motionblur", "noise"]) },
        "Enhance": { "Standard": model(["param1", "param2", "param3"]) },
    })

    Component {
        id: scalingComponent
        ScalingEnhancement {
            width: 300
            controlState: settingsModel
            originalFileSize: 2500000
            loading: false
            currentImage: ({ size: Qt.size(4000, 3000) })
        }
    }

    Component {
        id: resolutionComponent
        ResolutionEnhancement {
            width: 300
            controlState: settingsModel
            scaleControlsRef: null
            currentImage: null
        }
    }

    Component {
        id: denoiseComponent
        DenoiseEnhancement { width: 300; controlState: settingsModel }
    }

    Component {
        id: rawComponent
        RAWEnhancement { width: 300; controlState: settingsModel }
    }

    Component {
        id: sharpenComponent
        SharpenEnhancement { width: 300; controlState: settingsModel; imageProcessor: engine }
    }

    Component {
        id: subjectComponent
        SubjectControls { width: 300; visible: false; controlState: settingsModel; imageProcessor: engine }
    }

    SignalSpy { id: updateSpy; signalName: "update" }
    SignalSpy { id: procMaskSpy; signalName: "procMask" }
    SignalSpy { id: controlsSpy; target: settingsModel; signalName: "currentControlsChanged" }

    TestCase {
        name: "Sections"
        when: windowShown

        function initTestCase() {
            settingsModel.modelParamInfo = root.modelInfo
        }

        function init() {
            settingsModel.reset()
            settingsModel.loadImages(["/photos/a.jpg", "/photos/b.jpg"])
            settingsModel.currentIndex = 0
            settingsModel.setAutoPilotStatus(VImageSettings.On)
            engine.inputImage = { uid: "u1", filepath: "/photos/a.jpg" }
            controlsSpy.clear()
        }

        function settle() {
            wait(0)
            wait(0)
        }

        function scalingBox(width, height) {
            const box = createTemporaryObject(scalingComponent, root, { currentImage: { size: Qt.size(width, height) } })
            updateSpy.target = box
            updateSpy.clear()
            return box
        }

        function test_scaling_limits_and_buttons_data() {
            return [
                { tag: "4000x3000", w: 4000, h: 3000, max: 6, shown: { "1x": true, "2x": true, "4x": true, "Max": true } },
                { tag: "8000x6000", w: 8000, h: 6000, max: 4, shown: { "1x": true, "2x": true, "4x": false, "Max": true } },
                { tag: "20000x10000", w: 20000, h: 10000, max: 1.6, shown: { "1x": true, "2x": false, "4x": false, "Max": true } },
            ]
        }

        function test_scaling_limits_and_buttons(data) {
            const box = scalingBox(data.w, data.h)
            compare(box.maxScale, data.max)
            compare(box.minScale, 0.5)
            for (const text in data.shown)
                compare(findChild(box, "scaleButton" + text).visible, data.shown[text], text)
            const field = findChild(box, "scaleField")
            compare(field.minValue, 0.5)
            compare(field.maxValue, data.max)
            compare(findChild(box, "widthField").maxValue, Math.trunc(data.w * data.max))

            mouseClick(findChild(box, "scaleButtonMax"))
            compare(updateSpy.count, 1)
            const params = updateSpy.signalArguments[0][0]
            compare(params.scale, data.max)
            compare(params.width, Math.trunc(data.w * data.max))
            compare(params.mode, "scale")
            compare(params.updated, true)
            // The chosen shortcut is framed.
            compare(findChild(box, "scaleButtonMax").background.border.color, baseTheme.color.primary50)
            compare(findChild(box, "scaleButton1x").background.border.color, baseTheme.color.base50)
        }

        function test_size_arithmetic() {
            let box = scalingBox(4001, 3001)
            box.setScale(1.5)
            compare(updateSpy.signalArguments[0][0], { scale: 1.5, width: 6001, height: 4501, mode: "scale", updated: true })
            box = scalingBox(4000, 3000)
            box.setWidth(5001)
            compare(updateSpy.signalArguments[0][0], { scale: 1.25025, width: 5001, height: 3750, mode: "width", updated: true })
            box.setHeight(6000)
            compare(updateSpy.signalArguments[1][0], { scale: 2, width: 8000, height: 6000, mode: "height", updated: true })
        }

        function test_size_not_a_number_is_ignored() {
            const box = scalingBox(4000, 3000)
            box.setScale(2)
            box.setScale(NaN)
            box.setWidth(NaN)
            box.setHeight(Infinity)
            compare(updateSpy.count, 1)
            compare([box.scale, box.fixedWidth, box.fixedHeight, box.mode], [2, 8000, 6000, "scale"])
        }

        function test_refresh_from_controls_emits_once() {
            const box = scalingBox(4000, 3000)
            box.controls = { scale: 2, width: 8000.7, height: 6000, mode: "scale" }
            box.controls = { scale: 3, width: 12000.9, height: 9000.2, mode: "scale" }
            compare(updateSpy.count, 0)
            settle()
            compare(updateSpy.count, 1)
            compare(updateSpy.signalArguments[0][0], { scale: 3, width: 12000, height: 9000, mode: "scale", updated: false })
        }

        function test_file_size_labels() {
            const box = scalingBox(4000, 3000)
            compare(findChild(box, "originalSize").text, "| ORIGINAL - ~2.5MB")
            box.fileSize = 10000000
            compare(findChild(box, "outputSize").text, "~10.0MB")
            box.loading = true
            compare(findChild(box, "originalSize").text, "| ORIGINAL - ")
            compare(findChild(box, "outputSize").text, "")
        }

        function test_plugin_without_resizing() {
            vIntegrations.isPluginMode = true
            vIntegrations.resizingSupported = false
            vIntegrations.pluginDisplayName = ""
            const box = scalingBox(4000, 3000)
            compare(findChild(box, "noResizingMessage").text, "Resizing is not supported in this plugin")
            verify(findChild(box, "noResizingMessage").visible)
            verify(findChild(box, "scaleButton1x").enabled)
            verify(!findChild(box, "scaleButton2x").enabled)
            verify(!findChild(box, "scaleButtonMax").enabled)
            verify(!findChild(box, "cropButton").enabled)
            verify(!findChild(box, "widthField").enabled)
            box.fileSizeError = "Failed"
            verify(!findChild(box, "fileSizeError").visible)
            vIntegrations.isPluginMode = false
            vIntegrations.resizingSupported = true
        }

        function test_applying_limits_to_stored_parameters_data() {
            return [
                { tag: "scale 3 on 16000x12000", stored: { scale: 3, mode: "scale" }, w: 16000, h: 12000,
                  want: { scale: 2, width: 32000, height: 24000, mode: "scale", updated: false } },
                { tag: "width 8000 on 2000x1000", stored: { width: 8000, mode: "width" }, w: 2000, h: 1000,
                  want: { scale: 4, width: 8000, height: 4000, mode: "width", updated: false } },
                { tag: "width 8000 on 20000x10000", stored: { width: 8000, mode: "width" }, w: 20000, h: 10000,
                  want: { scale: 0.5, width: 10000, height: 5000, mode: "width", updated: false } },
            ]
        }

        function test_applying_limits_to_stored_parameters(data) {
            settingsModel.setParams("Enhance", data.stored)
            const image = { size: Qt.size(data.w, data.h) }
            const box = scalingBox(data.w, data.h)
            const controls = createTemporaryObject(resolutionComponent, root, { scaleControlsRef: box, currentImage: image })
            settle()
            compare(updateSpy.count, 1)
            compare(updateSpy.signalArguments[0][0], data.want)
        }

        // Closing every image announces the closing while the last index is still current; the
        // window then clears its picture, which must not bring that index's limits back.
        function test_closingEveryImageLeavesTheScaleControls() {
            const box = scalingBox(4000, 3000)
            const controls = createTemporaryObject(resolutionComponent, root, { scaleControlsRef: box, currentImage: { size: Qt.size(4000, 3000) } })
            settingsModel.currentIndex = 1
            settle()
            updateSpy.clear()
            const clearPicture = () => { controls.currentImage = null }
            settingsModel.imagesClosed.connect(clearPicture)
            settingsModel.reset()
            settingsModel.imagesClosed.disconnect(clearPicture)
            settle()
            compare(updateSpy.count, 0)
        }

        function test_resolution_model_and_sliders() {
            settingsModel.setModel("Enhance", "Standard")
            settingsModel.setParams("Enhance", { param1: 0.2, param2: 0.3, param3: 0.4 })
            const box = scalingBox(4000, 3000)
            const controls = createTemporaryObject(resolutionComponent, root, { scaleControlsRef: box, currentImage: { size: Qt.size(4000, 3000) } })
            verify(findChild(controls, "fixCompression").visible)
            findChild(controls, "models").setValue("CGI")
            compare(settingsModel.currentControls.Enhance.model, "CGI")
            compare(settingsModel.currentControls.Enhance.params.param1, 0.2)
            compare(settingsModel.currentControls.Enhance.params.param3, 0.4)
            verify(!findChild(controls, "fixCompression").visible)
        }

        function test_strength_write_back() {
            settingsModel.setParam("Denoise", "param1", 0.42)
            const denoise = createTemporaryObject(denoiseComponent, root)
            const strength = findChild(denoise, "strength")
            compare(strength.value, 42)
            controlsSpy.clear()
            strength.value = 42
            compare(controlsSpy.count, 0)
            strength.value = 43
            compare(settingsModel.currentControls.Denoise.params.param1, 0.43)
            // A stored value within half a step is not written back.
            settingsModel.setParam("Denoise", "param1", 0.504)
            controlsSpy.clear()
            compare(strength.value, 50)
            compare(controlsSpy.count, 0)
            compare(settingsModel.currentControls.Denoise.params.param1, 0.504)
        }

        function test_denoise_model_and_marks() {
            settingsModel.setAutopilotSettings({ "Denoise": { enabled: true, model: "Low Light", params: {} } })
            const denoise = createTemporaryObject(denoiseComponent, root)
            const models = findChild(denoise, "models")
            compare(models.currentValue, "Low Light")
            // No Autopilot strength marks the lowest step.
            compare(findChild(denoise, "strength").autoValue, 1)
            models.setValue("Severe Noise")
            compare(settingsModel.currentControls.Denoise.model, "Severe Noise")
            compare(findChild(denoise, "strength").autoValue, -1)
        }

        // The strong model's strengths start from the normal model's, as the engine applies them,
        // until each is set.
        function test_raw_strong_shows_the_strengths_applied() {
            settingsModel.setParams("RAW", { model: "RAW", param1: 0.4, param2: 0.5 })
            const raw = createTemporaryObject(rawComponent, root)
            const strength = findChild(raw, "strength"), detail = findChild(raw, "detail")
            findChild(raw, "models").setValue("RAW Strong")
            compare(settingsModel.currentControls.RAW.model, "RAW Strong")
            compare([strength.value, detail.value], [40, 50])
            compare(settingsModel.currentControls.RAW.params.param1_strong, undefined)
            strength.value = 30
            const params = settingsModel.currentControls.RAW.params
            compare([params.param1_strong, params.param2_strong, params.param1], [0.3, undefined, 0.4])
            compare(detail.value, 50)
            settingsModel.setParam("RAW", "param2_strong", 0.2)
            compare(detail.value, 20)
            findChild(raw, "models").setValue("RAW")
            compare([strength.value, detail.value], [40, 50])
        }

        function sharpenState(lens, motion) {
            settingsModel.setAutopilotSettings({ "Sharpen": { enabled: true, model: "Sharpen Standard",
                                                              params: { lensblur: 0.3, motionblur: 0.1, noise: 0.2, param2: 0.7 } } })
            settingsModel.setParams("Sharpen", { model: "Sharpen Standard", lensblur: lens, motionblur: motion, noise: 0.25 })
        }

        function test_sharpen_blur_types() {
            sharpenState(0.6, 0)
            const sharpen = createTemporaryObject(sharpenComponent, root)
            const types = findChild(sharpen, "blurTypes")
            compare(types.currentValue, "lensblur")
            compare(findChild(sharpen, "strength").value, 60)
            compare(findChild(sharpen, "clarity").value, 25)
            // Autopilot suggests lens blur at 0.3.
            compare(findChild(sharpen, "strength").autoValue, 30)

            types.setValue("motionblur")
            const params = settingsModel.currentControls.Sharpen.params
            compare(settingsModel.currentControls.Sharpen.model, "Sharpen Standard")
            compare([params.lensblur, params.motionblur, params.param2], [0, 0.6, 0.7])
            compare(findChild(sharpen, "strength").value, 60)
            compare(findChild(sharpen, "strength").autoValue, -1)

            types.setValue("smallblur")
            const standard = settingsModel.currentControls.Sharpen
            compare(standard.model, "Sharpen Motionblur")
            compare([standard.params.param2, standard.params.lensblur, standard.params.motionblur], [0.6, 0.3, 0.1])
        }

        function test_sharpen_state_with_both_amounts() {
            sharpenState(0, 0.5)
            const sharpen = createTemporaryObject(sharpenComponent, root)
            compare(findChild(sharpen, "blurTypes").currentValue, "motionblur")
            settingsModel.setParams("Sharpen", { lensblur: 0.4, motionblur: 0.2 })
            compare(findChild(sharpen, "blurTypes").currentValue, "lensblur")
            compare(settingsModel.currentControls.Sharpen.params.lensblur, 0.4)
            compare(settingsModel.currentControls.Sharpen.params.motionblur, 0)
        }

        function test_subject_only_follows_findings_of_the_file() {
            const sharpen = createTemporaryObject(sharpenComponent, root)
            const row = findChild(sharpen, "subjectOnlyRow")
            verify(!row.visible)
            engine.autoProblemsUpdated("other", { salientRatio: 0.4 })
            verify(!row.visible)
            engine.autoProblemsUpdated("u1", { salientRatio: 0.4 })
            verify(row.visible)
            // A re-read of the same file keeps the finding ...
            engine.inputImage = { uid: "u2", filepath: "/photos/a.jpg" }
            verify(row.visible)
            // ... another file drops it.
            engine.inputImage = { uid: "u3", filepath: "/photos/b.jpg" }
            verify(!row.visible)
            // Brush strokes show it too.
            settingsModel.setSubjectSettings({ strokes: [{ points: [] }] })
            verify(row.visible)

            mouseClick(findChild(sharpen, "subjectOnlySwitch"))
            compare(settingsModel.currentControls.Sharpen.params.mask, true)
        }

        function test_subject_controls() {
            const subject = createTemporaryObject(subjectComponent, root)
            const before = settingsModel.subjectSettings.model
            subject.visible = true
            verify(subject.generatingMask)
            engine.mask = {}
            verify(!subject.generatingMask)

            findChild(subject, "subjectTypes").setValue("Portrait")
            compare(settingsModel.subjectSettings.model, "Portrait")
            verify(subject.generatingMask)
            verify(!findChild(subject, "subjectTypes").enabled)

            const feathering = findChild(subject, "feathering")
            feathering.value = 35
            compare(settingsModel.subjectSettings.feathering, 0.2)
            feathering.released()
            compare(settingsModel.subjectSettings.feathering, 0.35)

            procMaskSpy.target = subject
            procMaskSpy.clear()
            const picker = findChild(subject, "overlayColor")
            picker.alpha = 0.3
            compare(mainSettings.maskOverlayOpacity, 0.3)
            compare(procMaskSpy.count, 0)
            picker.value = "blue"
            verify(Qt.colorEqual(mainSettings.maskOverlayColor, "blue"))
            compare(procMaskSpy.count, 1)
            mainSettings.maskOverlayColor = "red"
            mainSettings.maskOverlayOpacity = 0.5

            subject.cancel()
            compare(settingsModel.subjectSettings.model, before)
            compare(settingsModel.subjectSettings.feathering, 0.2)
        }
    }
}
