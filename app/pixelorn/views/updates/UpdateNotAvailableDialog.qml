import QtQuick
import QtQuick.Layouts
import pixelorn

// The answer to a manual update check that found nothing newer.
Item {
    id: _top

    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    focus: true
    Keys.onEscapePressed: _top.close()
    Component.onCompleted: forceActiveFocus()

    VBlockingOverlay {
        onClicked: _top.close()
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        width: 350
        height: 290
        radius: 4
        color: baseTheme.color.base90

        MouseArea { anchors.fill: parent }

        VCloseButton {
            id: closeButton
            iconColor: baseTheme.color.base10
            iconHoveredColor: baseTheme.color.base30
            onClose: _top.close()
        }

        Rectangle {
            id: line
            anchors.top: closeButton.bottom
            width: parent.width
            height: 1
            color: baseTheme.color.base70
        }

        ColumnLayout {
            anchors.top: line.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            Item { Layout.fillHeight: true }

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                fillMode: Image.PreserveAspectFit
                source: baseTheme.icon.appIcon
            }

            Item { Layout.fillHeight: true }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 28
                Layout.preferredWidth: versionRow.implicitWidth + 32
                Layout.topMargin: -20
                color: baseTheme.color.base80

                Row {
                    id: versionRow
                    anchors.centerIn: parent
                    spacing: 8

                    VLabel {
                        color: baseTheme.color.base30
                        font.weight: 500
                        text: qsTr("VERSION")
                    }

                    VLabel {
                        objectName: "version"
                        text: appContext.appVersion
                    }
                }
            }

            Item { Layout.fillHeight: true }

            VLabel {
                objectName: "message"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 180
                Layout.preferredHeight: 34
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pointSize: baseTheme.pointSize(14)
                color: baseTheme.color.base10
                text: qsTr("You are running the latest version of the software.")
            }

            Item { Layout.fillHeight: true }
        }
    }
}
