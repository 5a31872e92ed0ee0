import QtQuick
import QtTest
import pixelorn
import "../PanelRules.js" as PanelRules

TestCase {
    name: "PanelRules"

    function controls(faceEnabled, autoFaceParams, enhance) {
        const result = {
            "Face Recovery": { enabled: faceEnabled, params: { selectedFaces: [] } },
            autoPilotSettings: { "Face Recovery": { enabled: true, params: autoFaceParams } },
        }
        if (enhance !== undefined)
            result.Enhance = enhance
        return result
    }

    function test_face_lock_data() {
        return [
            { tag: "detection not run", c: controls(false, {}), landmarks: [], locked: true,
              text: "Face detection must be run on this image before using face recovery" },
            { tag: "detection not run, faces known", c: controls(false, {}), landmarks: [{}], locked: true,
              text: "Face detection must be run on this image before using face recovery" },
            { tag: "no faces found", c: controls(false, { selectedFaces: [0] }), landmarks: [], locked: true,
              text: "No faces detected in this image." },
            { tag: "faces found", c: controls(false, { selectedFaces: [] }), landmarks: [{}, {}], locked: false,
              text: "No faces detected in this image." },
            { tag: "landmarks unknown", c: controls(false, { selectedFaces: [] }), landmarks: undefined, locked: false,
              text: "No faces detected in this image." },
            { tag: "on is never locked", c: controls(true, {}), landmarks: [], locked: false,
              text: "Face detection must be run on this image before using face recovery" },
        ]
    }

    function test_face_lock(data) {
        compare(PanelRules.faceLocked(data.c, data.landmarks), data.locked)
        compare(PanelRules.faceLockedText(data.c), data.text)
    }

    function test_faces_after_toggle_data() {
        return [
            { tag: "on: Autopilot's selection", c: controls(true, { selectedFaces: [0, 2] }), landmarks: [{}, {}, {}], want: [0, 2] },
            { tag: "on: all detected faces", c: controls(true, { selectedFaces: [] }), landmarks: [{}, {}, {}], want: [0, 1, 2] },
            { tag: "on: no Autopilot list", c: controls(true, {}), landmarks: [{}], want: [0] },
            { tag: "off: none", c: controls(false, { selectedFaces: [1] }), landmarks: [{}, {}], want: [] },
        ]
    }

    function test_faces_after_toggle(data) {
        compare(PanelRules.facesAfterToggle(data.c, data.landmarks), data.want)
    }

    function test_faces_after_toggle_keeps_a_selection() {
        const c = controls(true, { selectedFaces: [0] })
        c["Face Recovery"].params.selectedFaces = [1]
        compare(PanelRules.facesAfterToggle(c, [{}, {}]), null)
    }

    function test_enhance_lock_data() {
        return [
            { tag: "scale 2", enhance: { enabled: true, params: { scale: 2 } }, locked: true },
            { tag: "scale 0.5", enhance: { enabled: false, params: { scale: 0.5 } }, locked: true },
            { tag: "scale 1", enhance: { enabled: false, params: { scale: 1 } }, locked: false },
            // The scaling box reads a missing entry as 1x, and so does the lock.
            { tag: "no entry", enhance: undefined, locked: false },
            { tag: "no scale", enhance: { enabled: false, params: {} }, locked: false },
        ]
    }

    function test_enhance_lock(data) {
        compare(PanelRules.enhanceLocked(controls(false, {}, data.enhance)), data.locked)
    }

    function test_file_size_estimate() {
        compare(PanelRules.estimatedFileSize(1000, controls(false, {}, { enabled: true, params: { scale: 2 } })), 4000)
        compare(PanelRules.estimatedFileSize(1000, controls(false, {}, { enabled: false, params: { scale: 2 } })), 1000)
        compare(PanelRules.estimatedFileSize(1000, controls(false, {})), 1000)
    }

    function test_save_text_data() {
        return [
            { tag: "one", n: 1, plugin: false, name: "", text: "Save Image" },
            { tag: "none", n: 0, plugin: false, name: "", text: "Save Image" },
            { tag: "three", n: 3, plugin: false, name: "", text: "Save 3 Images" },
            { tag: "plug-in, one", n: 1, plugin: true, name: "Photo Host", text: "Save to Photo Host" },
            { tag: "plug-in, two", n: 2, plugin: true, name: "Photo Host", text: "Save 2 Images to Photo Host" },
        ]
    }

    function test_save_text(data) {
        compare(PanelRules.saveButtonText(data.n, data.plugin, data.name), data.text)
    }

    function test_mode_title() {
        compare(PanelRules.modeTitle(true, true, true), "Faces")
        compare(PanelRules.modeTitle(false, true, true), "Subject")
        compare(PanelRules.modeTitle(false, false, true), "Crop")
        compare(PanelRules.modeTitle(false, false, false), "Autopilot")
    }
}
