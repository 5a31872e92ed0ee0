import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import pixelorn

// The horizontal slider: an optional caption above a thin track, a round handle, an integer text
// box and, where Autopilot chose a value, a tick at that value and a marker beside the caption.
RowLayout {
    id: _top

    // IN
    property alias from: slider.from
    property alias to: slider.to
    property real defaultValue: 0
    property int decimal: 0
    property color sliderColor: enabled ? baseTheme.color.primary50 : baseTheme.color.base50
    property color sliderBackgroundColor: baseTheme.color.base70
    property bool showTextBox: true
    property bool showHandle: true
    property real autoValue: -Infinity
    property alias labelText: label.text

    // IN-OUT
    property alias value: slider.value

    // OUT
    signal edited()
    signal moved()
    signal released()

    implicitHeight: 34
    spacing: 8

    Component.onCompleted: slider.value = defaultValue

    QtObject {
        id: _state

        readonly property bool hasAutoValue: _top.from <= _top.autoValue && _top.autoValue <= _top.to
        readonly property bool valueMatchesAutopilot: AutopilotMatch.matchesAuto(_top.value, _top.autoValue)
    }

    QtObject {
        id: _private

        // The text the box held when it gained focus.
        property string oldValue: ""

        function wholeNumberOf(text) {
            const number = parseInt(text, 10)
            return isNaN(number) ? 0 : number
        }

        // Up and Down move by 1 whatever the step of the track, never past the ends.
        function step(delta) {
            const next = slider.value + delta
            if (next < _top.from || next > _top.to)
                return
            slider.value = next
            textBox.text = String(Math.round(next))
        }

        // Every way of leaving the box ends here, once the box has lost its focus.
        function finishEditing() {
            _top.released()
            if (!textBox.acceptableInput) {
                textBox.text = oldValue
                slider.value = wholeNumberOf(oldValue)
                return
            }
            const whole = String(wholeNumberOf(textBox.text))
            if (whole !== textBox.text)
                textBox.text = whole
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 6

        VLabel {
            id: label
            type: VLabel.Type.Control
            Layout.fillWidth: true
            Layout.topMargin: 2
            visible: text !== ""

            VAutoPilotIndicator {
                objectName: "autoPilotIndicator"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: VAutoPilotIndicator.Size.Small
                visible: _state.hasAutoValue
                modified: !_state.valueMatchesAutopilot
            }
        }

        Slider {
            id: slider
            objectName: "track"
            Layout.fillWidth: true
            stepSize: 1 / Math.pow(10, _top.decimal)

            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + (slider.availableHeight - height) / 2
                implicitWidth: 200
                implicitHeight: 3
                width: slider.availableWidth
                height: implicitHeight
                radius: 1.5
                color: _top.sliderBackgroundColor

                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: _top.sliderColor
                }
            }

            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + (slider.availableHeight - height) / 2
                width: 10
                height: 10
                radius: 5
                visible: _top.showHandle
                color: slider.pressed || !slider.enabled ? baseTheme.color.base30 : baseTheme.color.base10
            }

            Rectangle {
                objectName: "autoPilotTick"
                x: slider.leftPadding + ((_top.autoValue - _top.from) / (_top.to - _top.from))
                   * (slider.availableWidth - 12) + 5.5
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 7
                color: baseTheme.color.auto50
                visible: _state.hasAutoValue && !_state.valueMatchesAutopilot
            }

            onValueChanged: textBox.text = String(Math.round(value))
            onMoved: _top.moved()
            onPressedChanged: {
                if (!pressed)
                    _top.released()
            }
        }
    }

    VTextField {
        id: textBox
        objectName: "textBox"
        Layout.preferredWidth: _top.showTextBox ? 36 : 0
        Layout.preferredHeight: _top.showTextBox ? 28 : 0
        visible: _top.showTextBox
        horizontalAlignment: TextInput.AlignRight
        text: String(Math.round(slider.value))

        validator: IntValidator {
            bottom: _top.from
            top: _top.to
        }

        onTextEdited: _top.edited()

        onTextChanged: {
            const number = Math.min(_private.wholeNumberOf(text), _top.to)
            if (activeFocus && acceptableInput && text !== _private.oldValue) {
                console.log("Finished:", text, number)
                slider.value = number
            }
            text = String(number)
        }

        onActiveFocusChanged: {
            if (activeFocus) {
                _private.oldValue = text
                selectAll()
                slider.value = _private.wholeNumberOf(text)
            } else {
                _private.finishEditing()
            }
        }

        Keys.onUpPressed: _private.step(1)
        Keys.onDownPressed: _private.step(-1)
        Keys.onEscapePressed: globalFocus.forceActiveFocus()
        Keys.onReturnPressed: globalFocus.forceActiveFocus()
        Keys.onEnterPressed: globalFocus.forceActiveFocus()
    }
}
