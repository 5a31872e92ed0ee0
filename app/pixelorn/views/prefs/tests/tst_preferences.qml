import QtQuick
import QtTest
import ListSettings
import pixelorn

Item {
    id: root
    width: 800
    height: 700

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    ListSettings { id: listStore }

    QtObject {
        id: mainSettings
        property int deviceId: -2
        property bool lensCorrectionEnabled: true
        property bool autoCloseImages: false
        property bool promptRawLRC: true
        property string autopilotSubjectType: "Subject"
        property string autopilotFaceDetect: "auto"
        property int autopilotFaceStrength: 80
        property string autopilotUpscalingType: "auto"
        property int autopilotUpscalingFactor: 2
    }

    Component {
        id: dialogComponent
        Item {
            width: root.width
            height: root.height
            property alias dialog: prefs
            PreferencesDialog {
                id: prefs
                deviceList: ["Auto", "CPU", "GPU A", "GPU B", "GPU C"]
                preferencesTab: 0
            }
        }
    }

    TestCase {
        name: "Preferences"
        when: windowShown

        property var dialog
        property var spies: ({})

        function init() {
            dialog = createTemporaryObject(dialogComponent, root).dialog
            spies = {}
            for (const name of ["reloadImage", "changeDefaultSubject", "changeFaceDetection", "changeSharpenBlurs",
                                "changeAutoUpscaling", "close"])
                spies[name] = createTemporaryObject(spyComponent, root, { target: dialog, signalName: name })
        }

        Component { id: spyComponent; SignalSpy {} }

        function counts() {
            const result = {}
            for (const name in spies)
                result[name] = spies[name].count
            return result
        }

        function page(name) { return findChild(dialog, name) }
        function working(name) { return findChild(page(name), "working") }

        function test_panelHeight() {
            compare(findChild(dialog, "panel").height, 600)
            compare(findChild(dialog, "panel").width, 617)
            dialog.parent.height = 500
            compare(findChild(dialog, "panel").height, 500 - 30 - 40)
        }

        function test_saveWithoutChanges() {
            mouseClick(findChild(dialog, "saveButton"))
            compare(counts(), { reloadImage: 0, changeDefaultSubject: 0, changeFaceDetection: 0,
                                changeSharpenBlurs: 0, changeAutoUpscaling: 0, close: 1 })
        }

        function test_cancelStoresNothing() {
            working("generalPage").lensCorrectionEnabled = false
            working("autopilotPage").autopilotFaceStrength = 60
            mouseClick(findChild(dialog, "cancelButton"))
            compare(spies.close.count, 1)
            verify(mainSettings.lensCorrectionEnabled)
            compare(mainSettings.autopilotFaceStrength, 80)
        }

        function test_generalPage() {
            const work = working("generalPage")
            compare(findChild(page("generalPage"), "resetLabel").color, baseTheme.color.base30)
            findChild(page("generalPage"), "processorBox").activated(3)
            compare(work.deviceId, 1, "the second graphics device")
            work.lensCorrectionEnabled = false
            work.lensCorrectionEnabled = true
            work.autoCloseImages = true
            verify(findChild(page("generalPage"), "closeDescription").text.indexOf("Images will ") === 0)
            compare(findChild(page("generalPage"), "resetLabel").color, baseTheme.color.base10)
            mouseClick(findChild(dialog, "saveButton"))
            compare(mainSettings.deviceId, 1)
            verify(mainSettings.autoCloseImages)
            compare(spies.reloadImage.count, 0, "lens correction back where it was")
            mainSettings.deviceId = -2
            mainSettings.autoCloseImages = false
        }

        function test_lensCorrectionReloads() {
            findChild(page("generalPage"), "lensCard").toggle()
            mouseClick(findChild(dialog, "saveButton"))
            verify(!mainSettings.lensCorrectionEnabled)
            compare(spies.reloadImage.count, 1)
            mainSettings.lensCorrectionEnabled = true
        }

        function test_displayTextForList() {
            const p = page("autopilotPage")
            compare(p.displayTextForList([]), "")
            compare(p.displayTextForList(["high"]), baseTheme.bold("high"))
            compare(p.displayTextForList(["medium", "high"]), baseTheme.bold("medium") + " or " + baseTheme.bold("high"))
            compare(p.displayTextForList(["low", "medium", "high"]),
                    baseTheme.bold("low") + ", " + baseTheme.bold("medium") + ", or " + baseTheme.bold("high"))
        }

        function test_emptyBlurListIsStored() {
            findChild(page("autopilotPage"), "blurBox").currentItems = []
            compare(findChild(page("autopilotPage"), "blurDescription").text, "By default, Autopilot will never enable Sharpen.")
            mouseClick(findChild(dialog, "saveButton"))
            compare(spies.changeSharpenBlurs.count, 1)
            compare(listStore.read("autopilotSharpenBlurs", ["medium", "high"]), [])
            listStore.write("autopilotSharpenBlurs", ["medium", "high"])
        }

        function test_storedBlurListShowsKnownLevelsInOrder() {
            listStore.write("autopilotSharpenBlurs", ["high", "bogus", "low"])
            const p = findChild(createTemporaryObject(dialogComponent, root).dialog, "autopilotPage")
            const shown = findChild(p, "blurBox").displayText
            const workingList = findChild(p, "working").autopilotSharpenBlurs
            listStore.write("autopilotSharpenBlurs", ["medium", "high"])
            compare(shown, "Low (Soft), High (Very Blurry)")
            compare(workingList, ["low", "high"])
        }

        function test_upscalingChoices() {
            dialog.preferencesTab = 1
            const p = page("autopilotPage")
            const work = working("autopilotPage")
            verify(p.visible && !page("generalPage").visible)
            findChild(p, "upscalingBox").activated(0)
            compare(work.autopilotUpscalingType, "scale")
            compare(work.autopilotUpscalingFactor, 2)
            verify(findChild(p, "outputSizeRow").visible)
            verify(findChild(p, "upscalingDescription").text.indexOf(baseTheme.bold("2x")) > 0)
            findChild(p, "scaleTypeBox").activated(1)
            compare(work.autopilotUpscalingFactor, 3840)
            findChild(p, "scaleTypeBox").activated(2)
            compare(work.autopilotUpscalingFactor, 3840)
            findChild(p, "scaleTypeBox").activated(0)
            compare(work.autopilotUpscalingFactor, 2)
            findChild(p, "scaleTypeBox").activated(1)
            findChild(p, "upscalingBox").activated(2)
            mouseClick(findChild(dialog, "saveButton"))
            compare(mainSettings.autopilotUpscalingType, "none")
            compare(mainSettings.autopilotUpscalingFactor, 3840)
            compare(counts(), { reloadImage: 0, changeDefaultSubject: 0, changeFaceDetection: 0,
                                changeSharpenBlurs: 0, changeAutoUpscaling: 1, close: 1 })
            mainSettings.autopilotUpscalingType = "auto"
            mainSettings.autopilotUpscalingFactor = 2
        }

        // Each drop-down shows the stored choice as soon as the page opens.
        function test_dropDownsShowStoredChoices_data() {
            return [
                { tag: "defaults", subject: "Subject", face: "auto", upscaling: "auto", factor: 2,
                  shown: { subjectBox: "Default", faceBox: "Auto", upscalingBox: "Enhance Small Images" } },
                { tag: "stored", subject: "Portrait", face: "none", upscaling: "scale", factor: 4,
                  shown: { subjectBox: "Portrait", faceBox: "None", upscalingBox: "Set Output Size",
                           factorBox: "4", scaleTypeBox: "Scale" } },
            ]
        }

        function test_dropDownsShowStoredChoices(data) {
            mainSettings.autopilotSubjectType = data.subject
            mainSettings.autopilotFaceDetect = data.face
            mainSettings.autopilotUpscalingType = data.upscaling
            mainSettings.autopilotUpscalingFactor = data.factor
            try {
                dialog = createTemporaryObject(dialogComponent, root).dialog
                dialog.preferencesTab = 1
                const p = page("autopilotPage")
                for (const name in data.shown)
                    compare(findChild(p, name).displayText, data.shown[name], name)
            } finally {
                mainSettings.autopilotSubjectType = "Subject"
                mainSettings.autopilotFaceDetect = "auto"
                mainSettings.autopilotUpscalingType = "auto"
                mainSettings.autopilotUpscalingFactor = 2
            }
        }

        function test_faceStrengthOnly() {
            findChild(page("autopilotPage"), "strengthSlider").value = 60
            mouseClick(findChild(dialog, "saveButton"))
            compare(mainSettings.autopilotFaceStrength, 60)
            compare(mainSettings.autopilotFaceDetect, "auto")
            compare(spies.changeFaceDetection.count, 1)
            compare(spies.changeDefaultSubject.count + spies.changeAutoUpscaling.count + spies.changeSharpenBlurs.count, 0)
            mainSettings.autopilotFaceStrength = 80
        }
    }
}
