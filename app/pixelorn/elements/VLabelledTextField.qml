import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A compact number field with an optional caption letter and unit. It never changes `value`
// itself: a committed number goes out through editingFinished(number), the arrow keys through
// increment() and decrement(), and the caller's new value flows back in. It takes digits and,
// with decimals, one decimal mark, a point or a comma; never a group separator, whatever the
// locale.
Rectangle {
    id: _top

    // IN
    required property real value
    required property real minValue
    required property real maxValue
    property int decimals: 0
    property string units: ""
    property string label: ""
    property string tooltip: ""
    property int tooltipWidth: 60
    // Replaces the item's own flag: only the number stops taking input; the caption's tooltip
    // keeps working.
    property bool enabled: true

    // OUT
    signal editingFinished(real number)
    signal increment()
    signal decrement()

    function selectAll() {
        field.forceActiveFocus()
        field.selectAll()
    }

    radius: baseTheme.radius
    color: enabled ? baseTheme.color.base80 : baseTheme.color.base55

    QtObject {
        id: _state

        // |value| rounded to `decimals` places on its decimal form, so 1.005 gives 1.01.
        readonly property real shownNumber: {
            const magnitude = Math.abs(_top.value)
            const written = String(magnitude)
            if (written.indexOf("e") >= 0)
                return Number(magnitude.toFixed(_top.decimals))
            return Number(Math.round(Number(written + "e" + _top.decimals)) + "e-" + _top.decimals)
        }

        onShownNumberChanged: field.text = String(shownNumber)
    }

    QtObject {
        id: _private

        property string oldText: ""
        // NaN until the text is a number within the bounds.
        readonly property real number: {
            const number = parseFloat(field.text.replace(",", "."))
            return number >= _top.minValue && number <= _top.maxValue ? number : NaN
        }
        readonly property bool acceptable: field.acceptableInput && !isNaN(number)

        function commit() {
            if (acceptable && field.text !== oldText) {
                oldText = field.text
                _top.editingFinished(number)
            }
        }

        function finish() {
            commit()
            globalFocus.forceActiveFocus()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        VLabel {
            id: caption
            objectName: "caption"
            visible: _top.label !== ""
            text: _top.label
            color: baseTheme.color.base30
            font.weight: 500

            MouseArea {
                id: captionArea
                anchors.fill: parent
                hoverEnabled: true
            }

            VTooltip {
                objectName: "tooltip"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.top
                anchors.bottomMargin: 5
                width: _top.tooltipWidth
                height: 30
                text: _top.tooltip
                visible: _top.tooltip !== "" && captionArea.containsMouse
            }
        }

        Rectangle {
            visible: _top.label !== ""
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: baseTheme.color.base60
        }

        VTextField {
            id: field
            objectName: "field"
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: null
            horizontalAlignment: TextInput.AlignHCenter
            color: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base30
            enabled: _top.enabled
            readOnly: !_top.enabled
            text: String(_state.shownNumber)
            validator: RegularExpressionValidator {
                regularExpression: _top.decimals === 0 ? /[0-9]*/ : new RegExp("[0-9]*([.,][0-9]{0," + _top.decimals + "})?")
            }
            inputMethodHints: _top.decimals === 0 ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly

            onActiveFocusChanged: {
                if (activeFocus) {
                    _private.oldText = text
                    selectAll()
                } else if (!_private.acceptable) {
                    text = _private.oldText
                } else {
                    _private.commit()
                }
            }

            Keys.onReturnPressed: _private.finish()
            Keys.onEnterPressed: _private.finish()
            Keys.onEscapePressed: globalFocus.forceActiveFocus()
            Keys.onUpPressed: _top.increment()
            Keys.onDownPressed: _top.decrement()
        }

        VLabel {
            visible: _top.units !== ""
            type: VLabel.Type.Control
            text: _top.units
            color: baseTheme.color.base30
            font.weight: 500
            font.pointSize: baseTheme.pointSize(_top.units === "%" ? 12 : 9)
        }
    }
}
