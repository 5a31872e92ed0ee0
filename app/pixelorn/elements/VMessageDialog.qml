import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import pixelorn

// A message with a row of buttons, drawn in the window in the theme's colours over a dimmed window.
// `buttons` takes MessageDialog's standard buttons; a click closes the box and reports the button
// with its role, as MessageDialog does. The caller sets `parent` (the window's content item), which
// it is centred on.
Popup {
    id: _top

    // IN
    property string text
    property int buttons: MessageDialog.Ok

    signal buttonClicked(int button, int role)

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 420
    padding: 20

    background: Rectangle {
        radius: 4
        color: baseTheme.color.base80
        border.width: 1
        border.color: baseTheme.color.base60
    }

    // The popup sets its dimmer's opacity to 1 when it shows: the half comes from the colour.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    QtObject {
        id: _private

        // The standard buttons in the order shown; the last one shown is the main one.
        readonly property var known: [
            { button: MessageDialog.No, role: MessageDialog.NoRole, text: qsTr("No") },
            { button: MessageDialog.Cancel, role: MessageDialog.RejectRole, text: qsTr("Cancel") },
            { button: MessageDialog.Close, role: MessageDialog.RejectRole, text: qsTr("Close") },
            { button: MessageDialog.Apply, role: MessageDialog.ApplyRole, text: qsTr("Apply") },
            { button: MessageDialog.Yes, role: MessageDialog.YesRole, text: qsTr("Yes") },
            { button: MessageDialog.Ok, role: MessageDialog.AcceptRole, text: qsTr("OK") },
        ]
        readonly property var shown: known.filter(entry => (_top.buttons & entry.button) !== 0)
    }

    contentItem: ColumnLayout {
        spacing: 20

        VLabel {
            objectName: "message"
            Layout.fillWidth: true
            text: _top.text
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12

            Repeater {
                model: _private.shown

                VButton {
                    required property var modelData
                    required property int index
                    objectName: "button" + modelData.text
                    text: modelData.text
                    buttonStyle: index === _private.shown.length - 1 ? VButton.Style.Primary : VButton.Style.Secondary
                    buttonHeight: 32
                    onClicked: {
                        _top.close()
                        _top.buttonClicked(modelData.button, modelData.role)
                    }
                }
            }
        }
    }
}
