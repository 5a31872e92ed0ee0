import QtQuick
import QtQuick.Dialogs
import pixelorn

// A question with one accepting button beside Cancel: a native alert on macOS, Qt's message dialog
// (message and information joined by a blank) elsewhere. `applyClicked` follows the accepting
// button, whatever its text.
QtObject {
    id: _top

    // IN
    required property string message
    required property string info
    // MessageDialog.Apply or MessageDialog.Close
    property int acceptButton: MessageDialog.Apply

    signal applyClicked()

    function open() {
        if (!PlatformChrome.nativeAlerts) {
            dialog.open()
            return
        }
        const answer = acceptButton === MessageDialog.Close ? macUtils.askCloseConfirm(message, info)
                                                            : macUtils.askApplyConfirm(message, info)
        if (answer === 1000)
            applyClicked()
    }

    readonly property MessageDialog dialog: MessageDialog {
        text: _top.message + " " + _top.info
        buttons: MessageDialog.Cancel | _top.acceptButton
        onButtonClicked: function (button, role) {
            if (button === _top.acceptButton)
                _top.applyClicked()
        }
    }
}
