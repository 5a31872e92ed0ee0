import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts

// A colour and opacity chooser: a swatch that opens the colour dialog, a hexadecimal field, an
// opacity slider and a percentage field. It starts from its defaults; afterwards only its own
// controls and the dialog change the fields.
Rectangle {
    id: _top

    // IN
    property color defaultValue: "#000000"
    property double defaultAlpha: 1

    // OUT
    property color value: "#000000"
    property double alpha: 1

    implicitHeight: 64
    radius: 4
    color: baseTheme.color.base80

    Component.onCompleted: {
        value = defaultValue
        colorDialog.selectedColor = value
        hexField.text = value.toString()
        alpha = defaultAlpha
        _private.shownPercent = Math.round(alpha * 100)
        opacitySlider.defaultValue = alpha
        opacitySlider.value = alpha
    }

    QtObject {
        id: _private

        property string oldHexText: ""
        property int shownPercent: 100

        function setAlpha(newAlpha) {
            _top.alpha = newAlpha
            shownPercent = Math.round(newAlpha * 100)
            opacitySlider.value = newAlpha
        }

        function commitHex() {
            if (!hexField.acceptableInput || hexField.text === oldHexText)
                return
            oldHexText = hexField.text
            _top.value = hexField.text.startsWith("#") ? hexField.text : "#" + hexField.text
            colorDialog.selectedColor = _top.value
        }
    }

    ColorDialog {
        id: colorDialog
        objectName: "colorDialog"
        onAccepted: {
            _top.value = selectedColor
            hexField.text = _top.value.toString()
            _private.oldHexText = hexField.text
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.preferredHeight: 32
            Layout.fillWidth: true
            spacing: 0

            VRoundedRectangle {
                objectName: "swatch"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                radius: 4
                topRightRounded: false
                bottomLeftRounded: false
                bottomRightRounded: false
                color: _top.value

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: colorDialog.open()
                }
            }

            VTextField {
                id: hexField
                objectName: "hexField"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4

                validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{6}/ }

                background: Rectangle {
                    color: baseTheme.color.base80
                    border.width: 1
                    border.color: !hexField.activeFocus ? baseTheme.color.base80
                                  : hexField.acceptableInput ? baseTheme.color.primary50 : baseTheme.color.alert50
                }

                onActiveFocusChanged: {
                    if (activeFocus) {
                        _private.oldHexText = text
                        selectAll()
                    } else if (!acceptableInput) {
                        text = _private.oldHexText
                    } else {
                        _private.commitHex()
                    }
                }

                Keys.onEscapePressed: globalFocus.forceActiveFocus()
                Keys.onReturnPressed: {
                    _private.commitHex()
                    globalFocus.forceActiveFocus()
                }
                Keys.onEnterPressed: {
                    _private.commitHex()
                    globalFocus.forceActiveFocus()
                }
            }
        }

        Rectangle {
            Layout.preferredHeight: 1
            Layout.fillWidth: true
            color: baseTheme.color.base50
        }

        RowLayout {
            Layout.preferredHeight: 32
            Layout.fillWidth: true
            spacing: 0

            VSlider {
                id: opacitySlider
                objectName: "opacitySlider"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                showTextBox: false
                from: 0
                to: 1
                decimal: 2

                onValueChanged: {
                    _top.alpha = value
                    _private.shownPercent = Math.round(value * 100)
                }
            }

            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: baseTheme.color.base50
            }

            VLabelledTextField {
                objectName: "percentField"
                Layout.preferredWidth: 60
                Layout.fillHeight: true
                Layout.leftMargin: 4
                value: _private.shownPercent
                minValue: 0
                maxValue: 100
                units: "%"

                onEditingFinished: percent => _private.setAlpha(percent / 100)
                onIncrement: _private.setAlpha(Math.min(1, _top.alpha + 0.01))
                onDecrement: _private.setAlpha(Math.max(0, _top.alpha - 0.01))
            }
        }
    }
}
