import QtQuick
import QtQuick.Layouts

import pixelorn

// A floating card advising to send the raw file through the direct plug-in instead of an
// "Edit In" copy. The main window shows it; the card hides itself.
Rectangle {
    id: _top

    visible: false
    width: 358
    height: column.height + 40
    radius: 4
    color: baseTheme.color.base80

    QtObject {
        id: _private

        readonly property string articleUrl: "https://support.varnellumvex.com/article/134-the-recommended-raw-workflow-in-lightroom-classic"

        function neverAgain() {
            mainSettings.promptRawLRC = false
            _top.visible = false
        }
    }

    // Keeps presses on the card from reaching the preview below.
    MouseArea {
        anchors.fill: parent
    }

    VCloseButton {
        objectName: "closeButton"
        onClose: _top.visible = false
    }

    ColumnLayout {
        id: column

        anchors { top: parent.top; left: parent.left; right: parent.right; margins: 20 }
        spacing: 20

        VLabel {
            Layout.fillWidth: true
            Layout.topMargin: 4
            type: VLabel.Type.LoginText
            horizontalAlignment: Text.AlignLeft
            color: baseTheme.color.base10
            font.pointSize: baseTheme.pointSize(18)
            font.weight: 600
            text: "Maximize raw image quality"
        }
        VLabel {
            Layout.fillWidth: true
            type: VLabel.Type.LoginText
            horizontalAlignment: Text.AlignLeft
            text: "You’re currently processing a TIFF or JPEG copy of your image with Lightroom's "
                  + baseTheme.bold("Edit In")
                  + ". For best image quality, process the raw file with the direct plugin:"
        }
        VLabel {
            objectName: "menuPath"
            Layout.fillWidth: true
            type: VLabel.Type.LoginText
            text: [baseTheme.bold("File"), baseTheme.bold("Plug-in Extras"), baseTheme.bold("Varnel Lumvex")].join(" → ") + " "
        }
        Image {
            objectName: "menuPicture"
            Layout.fillWidth: true
            Layout.preferredWidth: 318
            Layout.preferredHeight: 95
            source: appContext.isMac ? "qrc:/images/pie-mac.png" : "qrc:/images/pie-win.png"
        }
        VLabel {
            Layout.fillWidth: true
            type: VLabel.Type.LoginText
            horizontalAlignment: Text.AlignLeft
            text: "This sends Varnel Lumvex your original raw file, enabling our best noise reduction and demosaicing."
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            VButton {
                objectName: "learnMoreButton"
                Layout.fillWidth: true
                buttonHeight: 34
                buttonStyle: VButton.Style.Primary
                text: "Learn More"
                onClicked: Qt.openUrlExternally(_private.articleUrl)
            }
            VButton {
                objectName: "closeTextButton"
                Layout.fillWidth: true
                buttonHeight: 34
                buttonStyle: VButton.Style.Secondary
                text: "Close"
                onClicked: _top.visible = false
            }
        }
        MouseArea {
            id: neverAgainArea

            objectName: "neverAgainArea"
            Layout.fillWidth: true
            Layout.topMargin: -4
            Layout.preferredHeight: 12
            hoverEnabled: true
            onClicked: _private.neverAgain()

            VLabel {
                anchors.centerIn: parent
                type: VLabel.Type.LoginText
                color: neverAgainArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20
                text: "Don't show this again"
            }
        }
    }
}
