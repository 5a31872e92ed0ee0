import QtQuick
import QtTest
import VControls
import VImageSettings
import pixelorn

Item {
    id: root
    width: 400
    height: 400

    BaseTheme { id: baseTheme; needScaling: false }

    VControls { id: controlState }

    function model(keys) {
        const parameters = {}
        for (const key of keys)
            parameters[key] = { default: 0.5 }
        return { gui: { parameters: parameters } }
    }

    readonly property var modelInfo: ({
        "Denoise": { "Low Light": model(["param1", "param2"]), "Severe Noise": model(["param1", "param2"]) },
        "Sharpen": { "Sharpen Standard": model(["lensblur", "motionblur", "noise"]) },
        "Face Recovery": { "Face": model(["param1"]) },
        "Enhance": { "Standard": model(["param1", "param2", "param3"]) },
    })

    readonly property var autopilotResult: ({
        "Denoise": { category: "Denoise", enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } },
        "Sharpen": { category: "Sharpen", enabled: false, model: "Sharpen Standard", params: { lensblur: 0.5, motionblur: 0, noise: 0.2 } },
        "Face Recovery": { category: "Face Recovery", enabled: true, model: "", params: { param1: 0.8, selectedFaces: [] } },
        "Enhance": { category: "Enhance", enabled: false, model: "Standard",
                     params: { scale: 1, width: 4000, height: 3000, mode: "scale", param1: 0.2, param2: 0.3, param3: 0.1 } },
    })

    Component {
        id: tooltipComponent
        OpenFileTooltip { visible: true }
    }

    TestCase {
        name: "OpenFileTooltip"
        when: windowShown

        property var tooltip

        function initTestCase() {
            controlState.modelParamInfo = root.modelInfo
        }

        function init() {
            controlState.reset()
            controlState.loadImages(["/photos/<b>holiday.jpg"])
            controlState.currentIndex = 0
            tooltip = createTemporaryObject(tooltipComponent, root)
            show()
        }

        function show() {
            tooltip.controls = controlState.getControls(0)
            tooltip.currentFile = controlState.loadedImages[0]
            tooltip.filePath = "<b>holiday.jpg"
        }

        function item(name) {
            const found = findChild(tooltip, name)
            verify(found, name)
            return found
        }

        function rows() {
            const found = []
            const column = item("heading").parent
            for (let i = 0; i < column.children.length; ++i)
                if (column.children[i].objectName === "settingsRow")
                    found.push(column.children[i])
            return found
        }

        function rowTexts(row) {
            const texts = []
            for (let i = 0; i < row.children.length; ++i) {
                const child = row.children[i]
                if (child.objectName === "rowParam")
                    texts.push({ text: child.text, color: String(child.color) })
            }
            return texts
        }

        function shown(name) { return item(name).visible }

        function test_new_image_waits_for_autopilot() {
            compare(item("heading").text, "<b>holiday.jpg")
            compare(item("heading").textFormat, Text.PlainText)
            verify(shown("autopilotLabel"))
            verify(shown("autopilotHint"))
            verify(!shown("copiedHint"))
            verify(!shown("allDisabled"))
            verify(!shown("upscalingText"))
            compare(rows().length, 0)
        }

        function test_autopilot_rows_and_a_moved_strength() {
            controlState.setAutoPilotStatus(VImageSettings.On)
            controlState.setAutopilotSettings(root.autopilotResult)
            show()
            verify(shown("autopilotLabel"))
            verify(!shown("autopilotHint"))
            const before = rows()
            compare(before.map(row => row.rowTitle), ["Face Recovery", "Denoise"])
            compare(before.map(row => String(row.titleColor)), [String(baseTheme.color.auto50), String(baseTheme.color.auto50)])
            const auto = String(baseTheme.color.auto50), sep = String(baseTheme.color.base30)
            compare(rowTexts(before[1]), [{ text: "Normal", color: auto }, { text: "•", color: sep },
                                          { text: "40%", color: auto }, { text: "•", color: sep },
                                          { text: "30%", color: auto }])

            controlState.setParam("Denoise", "param1", 0.55)
            show()
            verify(!shown("autopilotLabel"))
            const after = rowTexts(rows()[1])
            compare(after[0], { text: "Normal", color: auto })
            compare(after[2], { text: "55%", color: String(baseTheme.color.base10) })
            compare(after[4], { text: "30%", color: auto })
        }

        function test_every_filter_off() {
            const off = JSON.parse(JSON.stringify(root.autopilotResult))
            off["Denoise"].enabled = false
            off["Face Recovery"].enabled = false
            controlState.setAutoPilotStatus(VImageSettings.On)
            controlState.setAutopilotSettings(off)
            show()
            verify(shown("allDisabled"))
            compare(rows().length, 0)
        }

        function test_copied_settings_before_autopilot() {
            // Settings copied onto an image that Autopilot has not analysed.
            tooltip.controls = {
                "Denoise": { enabled: true, model: "Low Light", params: { param1: 0.4, param2: 0.3 } },
                "Enhance": { enabled: true, model: "Standard", params: { mode: "scale", scale: 2 } },
            }
            verify(shown("copiedHint"))
            verify(!shown("autopilotHint"))
            verify(!shown("autopilotLabel"))
            verify(shown("upscalingText"))
            verify(item("upscalingText").text.startsWith("Upscale by "))
            verify(item("upscalingText").text.indexOf(">scale<") > 0)
            const base20 = String(baseTheme.color.base20)
            for (const row of rows()) {
                compare(String(row.titleColor), base20)
                for (const param of rowTexts(row))
                    compare(param.color, base20)
            }
        }

        function test_outside_text_is_escaped_in_the_upscaling_text() {
            controlState.setAutoPilotStatus(VImageSettings.On)
            controlState.setAutopilotSettings(root.autopilotResult)
            const controls = controlState.getControls(0)
            controls["Enhance"] = { enabled: true, model: "Standard", params: { mode: "width", scale: 2, width: "<i>8000</i>" } }
            tooltip.controls = controls
            verify(shown("upscalingText"))
            verify(item("upscalingText").text.indexOf("&lt;i&gt;8000&lt;/i&gt;px width") > 0)
        }
    }
}
