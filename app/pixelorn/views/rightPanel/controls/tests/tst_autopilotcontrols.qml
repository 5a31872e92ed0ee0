import QtQuick
import QtTest
import VControls
import VImageSettings
import pixelorn
import "qrc:/pixelorn/views/rightPanel/controls/AutopilotFindings.js" as AutopilotFindings

Item {
    id: root
    width: 600
    height: 400

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    QtObject { id: imageReader; property bool loading: false }

    VControls {
        id: settingsModel
        autopilotUpscalingType: "none"
    }

    // The engine's signals as the Autopilot box reads them.
    QtObject {
        id: engine
        property var inputImage: ({ uid: "current" })
        signal autoProblemsUpdated(string uid, var problems)
        signal startAutoPilot(var inputImage, var params, bool soft)
    }

    AutoPilotControls {
        id: box
        x: 300
        width: 280
        controlState: settingsModel
        imageProcessor: engine
        modified: false
    }

    SignalSpy { id: refineSpy; target: box; signalName: "openRefineMode" }
    SignalSpy { id: runSpy; target: box; signalName: "runFaceDetection" }

    TestCase {
        name: "AutopilotFindings"

        readonly property var plain: ({ scale: 0, faceRecoveryEnabled: false, selectedFaces: [], strokeCount: 0,
                                        imageSize: Qt.size(4000, 3000), processing: false })
        readonly property var found: ({ rawImage: false, existSalient: true, salientRatio: 0.3, faceCount: 0,
                                        blur_level: 2, noise_level: 2, denoise_status: true,
                                        sharpen_status: true, isLumaNoise: false })

        function texts(problems, image) {
            return AutopilotFindings.rows(problems, Object.assign({}, plain, image || {}), baseTheme,
                                          s => VFormat.format(s, 1, 4, 1))
                    .map(row => row.divider ? "--" : row.text.replace(/<[^>]*>/g, ""))
        }

        function test_statusText_data() {
            return [
                { tag: "nothing yet", problems: {}, text: "Detecting subject..." },
                { tag: "subject known", problems: { existSalient: false }, text: "Detecting low-quality faces..." },
                { tag: "null counts as absent", problems: { existSalient: true, faceCount: null }, text: "Detecting low-quality faces..." },
                { tag: "faces known", problems: { existSalient: true, faceCount: 0, blur_level: 1 }, text: "Detecting noise and blur levels..." },
                { tag: "all known", problems: { existSalient: true, faceCount: 0, blur_level: 1, noise_level: 0 }, text: "Calculating parameters..." },
            ]
        }

        function test_statusText(data) {
            compare(AutopilotFindings.statusText(data.problems), data.text)
        }

        function test_rows_data() {
            const with_ = extra => Object.assign({}, found, extra)
            return [
                { tag: "raw before the subject", problems: { rawImage: true }, rows: ["Using raw image data."] },
                { tag: "subject and strong findings", problems: found,
                  rows: ["Subject detected.", "--", "Removing high image noise.", "Sharpening out of focus subject."] },
                { tag: "no subject", problems: with_({ salientRatio: 0, existSalient: false, isLumaNoise: true, noise_level: 0, blur_level: 1 }),
                  rows: ["No subject detected.", "--", "Removing low luminance noise.", "Sharpening soft image."] },
                { tag: "no subject but a stroke", problems: with_({ salientRatio: 0, denoise_status: false, sharpen_status: false }),
                  image: { strokeCount: 1 }, rows: ["Subject detected.", "--"] },
                { tag: "raw noise", problems: with_({ rawImage: true, noise_level: 1, sharpen_status: false }),
                  rows: ["Using raw image data.", "Subject detected.", "--", "Removing moderate raw noise."] },
                { tag: "upscaling keeps strong levels", problems: found, image: { scale: 2 },
                  rows: ["Subject detected.", "--", "Enhancing resolution by 2x.", "Removing high image noise.", "Sharpening out of focus subject."] },
                { tag: "upscaling drops weak levels", problems: with_({ noise_level: 1, blur_level: 1 }), image: { scale: 2 },
                  rows: ["Subject detected.", "--", "Enhancing resolution by 2x."] },
                { tag: "upscaling a small image drops both", problems: found, image: { scale: 2, imageSize: Qt.size(1000, 3000) },
                  rows: ["Subject detected.", "--", "Enhancing resolution by 2x."] },
                { tag: "a small image without upscaling keeps both", problems: found, image: { scale: 1, imageSize: Qt.size(1000, 800) },
                  rows: ["Subject detected.", "--", "Removing high image noise.", "Sharpening out of focus subject."] },
                { tag: "downscaling", problems: with_({ denoise_status: false, sharpen_status: false }), image: { scale: 0.5 },
                  rows: ["Subject detected.", "--", "Downscaling resolution by 0.5x."] },
                { tag: "face detection off", problems: with_({ faceCount: -1, denoise_status: false, sharpen_status: false }),
                  rows: ["Subject detected.", "--", "Face recovery disabled."] },
                { tag: "faces with recovery off", problems: with_({ faceCount: 3, selectedFaces: [0, 1], denoise_status: false, sharpen_status: false }),
                  image: { selectedFaces: [0] }, rows: ["Subject detected.", "--", "Recovering 0 of 3 faces."] },
                { tag: "faces chosen by the user", problems: with_({ faceCount: 3, selectedFaces: [0, 1], denoise_status: false, sharpen_status: false }),
                  image: { faceRecoveryEnabled: true, selectedFaces: [2] }, rows: ["Subject detected.", "--", "Recovering 1 of 3 faces."] },
                { tag: "faces reported while processing", problems: with_({ faceCount: 3, selectedFaces: [0, 1], denoise_status: false, sharpen_status: false }),
                  image: { faceRecoveryEnabled: true, selectedFaces: [2], processing: true }, rows: ["Subject detected.", "--", "Recovering 2 of 3 faces."] },
            ]
        }

        function test_rows(data) {
            compare(texts(data.problems, data.image), data.rows)
        }

        function test_rowDetails() {
            const image = Object.assign({}, plain, { scale: 0.5 })
            const rows = AutopilotFindings.rows(Object.assign({}, found, { faceCount: -1 }), image, baseTheme, s => String(s))
            const warning = rows.find(row => row.warn)
            compare(warning.icon, baseTheme.icon.warning)
            compare(warning.accentColor, baseTheme.color.warning20)
            const faces = rows.find(row => row.refineMode === "runFaces")
            compare(faces.refineButtonText, "Run")
            verify(faces.tooltipText.indexOf("Selecting \"Run\" will") > 0)
            verify(rows[0].text.indexOf("href=\"subjects\"") > 0)
        }
    }

    TestCase {
        name: "AutoPilotControls"
        when: windowShown

        function init() {
            settingsModel.reset()
            settingsModel.loadImages(["/photos/a.jpg"])
            settingsModel.currentIndex = 0
            engine.inputImage = { uid: "current" }
            refineSpy.clear()
            runSpy.clear()
        }

        function label() {
            return findChild(box, "statusLabel")
        }

        function test_progressAndReports() {
            settingsModel.setAutoPilotStatus(VImageSettings.Processing)
            verify(findChild(box, "busyLine").visible)
            compare(label().text, "Detecting subject...")
            engine.autoProblemsUpdated("another", { existSalient: true })
            compare(label().text, "Detecting subject...", "reports for another image are dropped")
            engine.autoProblemsUpdated("current", { existSalient: true })
            compare(label().text, "Detecting low-quality faces...")
            imageReader.loading = true
            compare(label().text, "Loading image...")
            imageReader.loading = false

            engine.autoProblemsUpdated("current", { rawImage: true, salientRatio: 0, existSalient: false, faceCount: -1 })
            compare(findChild(box, "problemList").count, 4)
            engine.startAutoPilot({}, {}, true)
            compare(findChild(box, "problemList").count, 4, "a soft run keeps the rows")
            engine.startAutoPilot({}, {}, false)
            compare(findChild(box, "problemList").count, 0)
        }

        function test_buttonsFollowTheStatus() {
            engine.autoProblemsUpdated("current", { existSalient: true, salientRatio: 0.5, faceCount: -1 })
            settingsModel.setAutoPilotStatus(VImageSettings.Processing)
            const list = findChild(box, "problemList")
            const reset = findChild(box, "resetButton")
            verify(!reset.visible)
            waitForRendering(box)
            const runButton = findButton(list, "Run")
            verify(!runButton.enabled)

            settingsModel.setAutoPilotStatus(VImageSettings.On)
            verify(reset.visible)
            compare(reset.text, "Using Autopilot Settings")
            verify(!reset.enabled)
            verify(runButton.enabled)
            mouseClick(runButton)
            compare(runSpy.count, 1)
            compare(refineSpy.count, 0)
            mouseClick(findButton(list, "Refine"))
            compare(refineSpy.count, 1)
            compare(refineSpy.signalArguments[0][0], "subject")
        }

        function findButton(item, text) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child instanceof VButton && child.text === text && child.visible)
                    return child
                const found = findButton(child, text)
                if (found)
                    return found
            }
            return null
        }
    }
}
