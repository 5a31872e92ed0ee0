import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    FocusScope {
        id: globalFocus
        width: 10
        height: 10
    }

    Component {
        id: textFieldComponent
        VTextField {
            width: 200
            validator: RegularExpressionValidator { regularExpression: /[0-9]{3}/ }
        }
    }

    Component {
        id: numberComponent
        VLabelledTextField {
            y: 100
            width: 120
            height: 30
            minValue: 1
            maxValue: 100
            value: 50
        }
    }

    Component {
        id: scaleComponent
        VScaleTextField {
            y: 100
            width: 120
            height: 30
            value: 2
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "TextFields"
        when: windowShown

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        function fieldOf(number) {
            return findChild(number, "field")
        }

        function typeInto(number, text) {
            const field = fieldOf(number)
            field.forceActiveFocus()
            field.text = text
            return field
        }

        function test_border() {
            const c = baseTheme.color
            const field = createTemporaryObject(textFieldComponent, root)
            compare(field.background.border.color, c.base70)
            field.forceActiveFocus()
            compare(field.background.border.color, c.alert50)
            field.text = "123"
            compare(field.background.border.color, c.primary50)
            field.text = "12"
            compare(field.background.border.color, c.alert50)
            globalFocus.forceActiveFocus()
            compare(field.background.border.color, c.base70)
        }

        function test_rounding_data() {
            return [
                { tag: "negative", value: -3, decimals: 0, text: "3" },
                { tag: "one decimal rounds half up", value: 1.25, decimals: 1, text: "1.3" },
                { tag: "decimal form", value: 1.005, decimals: 2, text: "1.01" },
                { tag: "shortest text", value: 2, decimals: 1, text: "2" },
                { tag: "whole number", value: 49.6, decimals: 0, text: "50" },
                { tag: "negative decimal", value: -0.75, decimals: 1, text: "0.8" },
            ]
        }

        function test_rounding(data) {
            const number = createTemporaryObject(numberComponent, root,
                                                 { value: data.value, decimals: data.decimals, minValue: -10 })
            compare(fieldOf(number).text, data.text)
        }

        function test_textFollowsTheValue() {
            const number = createTemporaryObject(numberComponent, root)
            number.value = 75
            compare(fieldOf(number).text, "75")
        }

        function test_commitOnReturn() {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            const field = typeInto(number, "60")
            keyClick(Qt.Key_Return)
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], 60)
            verify(globalFocus.activeFocus)
            compare(number.value, 50, "the caller owns the value")
        }

        function test_commitOnFocusLoss() {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            typeInto(number, "07")
            globalFocus.forceActiveFocus()
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], 7)
        }

        function test_outOfBoundsIsRestored_data() {
            return [
                { tag: "above", text: "150" },
                { tag: "below", text: "0" },
                { tag: "empty", text: "" },
                { tag: "too many decimals", text: "5.5" },
            ]
        }

        function test_outOfBoundsIsRestored(data) {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            const field = typeInto(number, data.text)
            mouseClick(root, 390, 290)
            globalFocus.forceActiveFocus()
            compare(field.text, "50")
            compare(finished.count, 0)
        }

        function test_unacceptableReturnRestoresAndLeaves() {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            const field = typeInto(number, "500")
            keyClick(Qt.Key_Return)
            verify(globalFocus.activeFocus)
            compare(field.text, "50")
            compare(finished.count, 0)
        }

        function test_sameTextEmitsNothingButLeaves() {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            const field = fieldOf(number)
            field.forceActiveFocus()
            compare(field.selectedText, "50", "focus selects the whole text")
            keyClick(Qt.Key_Enter)
            compare(finished.count, 0)
            verify(globalFocus.activeFocus)
        }

        function test_escapeLeavesWithoutUndoing() {
            const number = createTemporaryObject(numberComponent, root)
            const finished = spy(number, "editingFinished")
            typeInto(number, "42")
            keyClick(Qt.Key_Escape)
            verify(globalFocus.activeFocus)
            compare(finished.count, 1)
        }

        function test_arrowKeys() {
            const number = createTemporaryObject(numberComponent, root)
            const up = spy(number, "increment")
            const down = spy(number, "decrement")
            const field = fieldOf(number)
            field.forceActiveFocus()
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Down)
            compare(up.count, 2)
            compare(down.count, 1)
            compare(field.text, "50")
        }

        function test_selectAll() {
            const number = createTemporaryObject(numberComponent, root)
            number.selectAll()
            verify(fieldOf(number).activeFocus)
            compare(fieldOf(number).selectedText, "50")
        }

        function test_disabled() {
            const number = createTemporaryObject(numberComponent, root, { enabled: false })
            compare(number.color, baseTheme.color.base55)
            const field = fieldOf(number)
            verify(!field.enabled)
            verify(field.readOnly)
            compare(field.color, baseTheme.color.base30)
        }

        function test_captionTooltip() {
            const number = createTemporaryObject(numberComponent, root, { label: "W", tooltip: "Width" })
            const caption = findChild(number, "caption")
            const tooltip = findChild(number, "tooltip")
            verify(caption.visible)
            verify(!tooltip.visible)
            mouseMove(caption, caption.width / 2, caption.height / 2)
            tryCompare(tooltip, "visible", true)
            compare(tooltip.width, 60)
            compare(tooltip.height, 30)
            compare(tooltip.y + tooltip.height, -5)
            const plain = createTemporaryObject(numberComponent, root)
            verify(!findChild(plain, "caption").visible)
        }

        function test_scaleField_data() {
            return [
                { tag: "scale", type: VScaleTextField.Type.Scale, label: "S", units: "X", accepts: ["2.5", "0", "32000"], rejects: ["2.55", "32001"] },
                { tag: "width", type: VScaleTextField.Type.Width, label: "W", units: "PX", accepts: ["0", "32000", "640"], rejects: ["2.5", "32001"] },
                { tag: "height", type: VScaleTextField.Type.Height, label: "H", units: "PX", accepts: ["480"], rejects: ["-1"] },
            ]
        }

        function test_scaleField(data) {
            const number = createTemporaryObject(scaleComponent, root, { type: data.type })
            compare(number.label, data.label)
            compare(number.units, data.units)
            const finished = spy(number, "editingFinished")
            for (const text of data.accepts) {
                typeInto(number, text)
                keyClick(Qt.Key_Return)
                compare(finished.signalArguments[finished.count - 1][0], Number(text), text)
            }
            const accepted = finished.count
            compare(accepted, data.accepts.length)
            for (const text of data.rejects) {
                const field = typeInto(number, text)
                keyClick(Qt.Key_Return)
                compare(finished.count, accepted, text)
                verify(field.text !== text, text)
            }
        }

        // Typed key by key under any locale: a group separator is never taken, a comma is a
        // decimal mark, and what goes out is a number.
        function test_typedNumberWhateverTheLocale_data() {
            return [
                { tag: "whole, point", decimals: 0, typed: "8.000", want: 8000 },
                { tag: "whole, comma", decimals: 0, typed: "8,000", want: 8000 },
                { tag: "whole, space", decimals: 0, typed: "8 000", want: 8000 },
                { tag: "whole, digits", decimals: 0, typed: "8000", want: 8000 },
                { tag: "decimal comma", decimals: 3, typed: "1,5", want: 1.5 },
                { tag: "decimal point", decimals: 3, typed: "1.5", want: 1.5 },
                { tag: "one decimal mark only", decimals: 3, typed: "1,2.5", want: 1.25 },
                { tag: "one decimal place", decimals: 1, typed: "2,5", want: 2.5 },
            ]
        }

        function test_typedNumberWhateverTheLocale(data) {
            const number = createTemporaryObject(numberComponent, root,
                                                 { decimals: data.decimals, maxValue: 32000 })
            const finished = spy(number, "editingFinished")
            const field = fieldOf(number)
            field.forceActiveFocus()
            for (const key of data.typed)
                keyClick(key)
            keyClick(Qt.Key_Return)
            compare(finished.count, 1, Qt.locale().name)
            compare(finished.signalArguments[0][0], data.want, Qt.locale().name)
        }
    }
}
