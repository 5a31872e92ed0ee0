import QtQuick
import QtTest
import pixelorn

Item {
    width: 200
    height: 100

    TextInput {
        id: macField
        validator: FileNameValidator { isMac: true }
    }

    TextInput {
        id: otherField
        validator: FileNameValidator { isMac: false }
    }

    TestCase {
        name: "FileNameValidator"
        when: windowShown

        function test_rules_data() {
            return [
                { tag: "empty", text: "", mac: true, other: true },
                { tag: "plain name", text: "holiday-2023 final_v2", mac: true, other: true },
                { tag: "accents and dots", text: "café.résumé", mac: true, other: true },
                { tag: "asterisk", text: "best*", mac: true, other: false },
                { tag: "vertical bar", text: "a|b", mac: true, other: false },
                { tag: "double quote", text: "\"quoted\"", mac: true, other: false },
                { tag: "colon", text: "12:30", mac: false, other: false },
                { tag: "slash", text: "a/b", mac: false, other: false },
                { tag: "backslash", text: "a\\b", mac: false, other: false },
                { tag: "question mark", text: "why?", mac: false, other: false },
                { tag: "less-than", text: "<b", mac: false, other: false },
                { tag: "greater-than", text: "b>", mac: false, other: false },
            ]
        }

        function test_rules(data) {
            macField.text = data.text
            otherField.text = data.text
            compare(macField.acceptableInput, data.mac, "macOS rule")
            compare(otherField.acceptableInput, data.other, "other rule")
        }

        // The field refuses the keystroke that would bring a forbidden character in.
        function test_refusesTheKeystroke() {
            otherField.text = ""
            otherField.forceActiveFocus()
            keyClick("a")
            keyClick(Qt.Key_Asterisk, Qt.NoModifier)
            keyClick("b")
            compare(otherField.text, "ab")
        }
    }
}
