import QtQuick
import QtQuick.Layouts
import pixelorn

// One update of the list: its version and release date, a link to its full release notes and its
// highlights. Links open in the system's browser (web links only).
ColumnLayout {
    id: _top

    // IN
    required property var modelData

    width: parent ? parent.width : implicitWidth
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 10

        Rectangle {
            color: baseTheme.color.base70
            Layout.preferredHeight: 24
            Layout.preferredWidth: tag.implicitWidth + 16

            Rectangle {
                width: 3
                height: parent.height
                color: baseTheme.color.primary50
            }

            Row {
                id: tag
                anchors.centerIn: parent
                spacing: 8

                VLabel {
                    objectName: "version"
                    anchors.verticalCenter: parent.verticalCenter
                    font.pointSize: baseTheme.pointSize(16)
                    font.bold: true
                    text: _top.modelData.app_version || ""
                }

                VLabel {
                    objectName: "releaseDate"
                    anchors.verticalCenter: parent.verticalCenter
                    font.pointSize: baseTheme.pointSize(13)
                    color: baseTheme.color.base30
                    text: new Date(_top.modelData.release_datetime).toLocaleDateString(Qt.locale(), "MMMM d, yyyy")
                                                                   .toUpperCase()
                }
            }
        }

        Item { Layout.fillWidth: true }

        VLabel {
            objectName: "releaseNotesLink"
            font.pointSize: baseTheme.pointSize(13)
            textFormat: Text.RichText
            text: "<u>" + qsTr("Full Release Notes") + "</u>"

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: containsMouse ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: WebLinks.open(_top.modelData.release_notes_url)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: baseTheme.color.base30
        }

        VLabel {
            objectName: "highlights"
            Layout.fillWidth: true
            font.pointSize: baseTheme.pointSize(13)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            text: UpdateRules.highlightsText(_top.modelData.release_highlights)
            onLinkActivated: link => WebLinks.open(link)
        }
    }

    Item { Layout.preferredHeight: 5 }
}
