import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 300
    height: 200

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    FocusScope {
        id: globalFocus
        y: 150
        width: 10
        height: 10
    }

    Component {
        id: pickerComponent
        VColorPicker {
            width: 200
            defaultValue: "red"
            defaultAlpha: 0.5
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "ColorPicker"
        when: windowShown

        function make(properties) {
            const picker = createTemporaryObject(pickerComponent, root, properties || {})
            waitForRendering(picker)
            return picker
        }

        function partsOf(picker) {
            const percent = findChild(picker, "percentField")
            return {
                hex: findChild(picker, "hexField"),
                swatch: findChild(picker, "swatch"),
                slider: findChild(picker, "opacitySlider"),
                percent: percent,
                percentText: findChild(percent, "field"),
                dialog: findChild(picker, "colorDialog"),
            }
        }

        function test_startsFromTheDefaults() {
            const picker = make()
            const p = partsOf(picker)
            compare(picker.value, Qt.color("red"))
            compare(p.hex.text, "#ff0000")
            compare(p.swatch.color, Qt.color("red"))
            compare(p.dialog.selectedColor, Qt.color("red"))
            compare(picker.alpha, 0.5)
            compare(p.slider.value, 0.5)
            compare(p.percentText.text, "50")
            compare(picker.implicitHeight, 64)
        }

        function test_hexCommit() {
            const picker = make()
            const p = partsOf(picker)
            const changed = createTemporaryObject(spyComponent, root, { target: picker, signalName: "valueChanged" })
            p.hex.forceActiveFocus()
            p.hex.text = "#00FF00"
            compare(p.hex.background.border.color, baseTheme.color.primary50)
            keyClick(Qt.Key_Return)
            compare(picker.value, Qt.color("#00ff00"))
            compare(p.dialog.selectedColor, Qt.color("#00ff00"))
            compare(changed.count, 1)
            verify(globalFocus.activeFocus)
            compare(p.hex.background.border.color, baseTheme.color.base80)
        }

        function test_hexWithoutHashReadsAsTheColour() {
            const picker = make()
            const p = partsOf(picker)
            p.hex.forceActiveFocus()
            p.hex.text = "0000ff"
            keyClick(Qt.Key_Enter)
            compare(picker.value, Qt.color("#0000ff"))
        }

        function test_unchangedHexAssignsNothing() {
            const picker = make()
            const p = partsOf(picker)
            const changed = createTemporaryObject(spyComponent, root, { target: picker, signalName: "valueChanged" })
            p.hex.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(changed.count, 0)
            verify(globalFocus.activeFocus)
        }

        function test_shortHexIsRestored() {
            const picker = make()
            const p = partsOf(picker)
            p.hex.forceActiveFocus()
            p.hex.text = "#12345"
            compare(p.hex.background.border.color, baseTheme.color.alert50)
            keyClick(Qt.Key_Escape)
            compare(p.hex.text, "#ff0000")
            compare(picker.value, Qt.color("red"))
        }

        function test_dialogAcceptance() {
            const picker = make()
            const p = partsOf(picker)
            p.dialog.selectedColor = "#336699"
            p.dialog.accepted()
            compare(picker.value, Qt.color("#336699"))
            compare(p.swatch.color, Qt.color("#336699"))
            compare(p.hex.text, "#336699")
        }

        // A colour picked in the dialog while the hex field is being edited: typing the earlier
        // colour back applies it.
        function test_hexTypedAfterTheDialogApplies() {
            const picker = make()
            const p = partsOf(picker)
            p.hex.forceActiveFocus()
            p.hex.text = "00ff00"
            keyClick(Qt.Key_Return)
            p.hex.forceActiveFocus()
            p.dialog.selectedColor = "white"
            p.dialog.accepted()
            compare(p.hex.text, "#ffffff")
            p.hex.text = "00ff00"
            keyClick(Qt.Key_Return)
            compare(picker.value, Qt.color("#00ff00"))
            compare(p.swatch.color, Qt.color("#00ff00"))
        }

        function test_sliderDrivesTheOpacity() {
            const picker = make()
            const p = partsOf(picker)
            p.slider.value = 0.25
            compare(picker.alpha, 0.25)
            compare(p.percentText.text, "25")
        }

        function test_percentField_data() {
            return [
                { tag: "typed", start: 0.5, action: "type", text: "80", alpha: 0.8 },
                { tag: "up", start: 0.5, action: Qt.Key_Up, alpha: 0.51 },
                { tag: "down", start: 0.5, action: Qt.Key_Down, alpha: 0.49 },
                { tag: "up at 100 %", start: 1, action: Qt.Key_Up, alpha: 1 },
                { tag: "down at 0 %", start: 0, action: Qt.Key_Down, alpha: 0 },
            ]
        }

        function test_percentField(data) {
            const picker = make({ defaultAlpha: data.start })
            const p = partsOf(picker)
            p.percentText.forceActiveFocus()
            if (data.action === "type") {
                p.percentText.text = data.text
                keyClick(Qt.Key_Return)
            } else {
                keyClick(data.action)
            }
            fuzzyCompare(picker.alpha, data.alpha, 1e-9)
            fuzzyCompare(p.slider.value, data.alpha, 1e-9)
            compare(p.percentText.text, String(Math.round(data.alpha * 100)))
        }

        // Outside writes move the swatch only.
        function test_outsideWrites() {
            const picker = make()
            const p = partsOf(picker)
            picker.value = "blue"
            picker.alpha = 0.9
            compare(p.swatch.color, Qt.color("blue"))
            compare(p.hex.text, "#ff0000")
            compare(p.slider.value, 0.5)
            compare(p.percentText.text, "50")
        }
    }
}
