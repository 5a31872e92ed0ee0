import QtQuick
import QtQuick.Layouts
import pixelorn

// The application's name, icon, version and release year, what it does, the maker's notice and two
// links to the maker's web presence; an overlay below the title bar.
Item {
    id: _top

    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    Keys.onEscapePressed: _top.close()

    VBlockingOverlay {
        onClicked: _top.close()
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        width: 500
        height: Math.min(content.implicitHeight + 40, _top.height - 40)
        radius: 4
        color: baseTheme.color.base90

        MouseArea { anchors.fill: parent }

        VCloseButton {
            z: 1
            onClose: _top.close()
        }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            VLabel {
                font.pointSize: baseTheme.pointSize(16)
                font.bold: true
                text: qsTr("About")
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Image {
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    fillMode: Image.PreserveAspectFit
                    source: baseTheme.icon.appIcon
                }

                ColumnLayout {
                    spacing: 2

                    VLabel {
                        font.pointSize: baseTheme.pointSize(16)
                        font.bold: true
                        text: appContext.appName
                    }

                    VLabel {
                        objectName: "releaseCaption"
                        font.pointSize: baseTheme.pointSize(13)
                        color: baseTheme.color.base20
                        text: "Varnel Labs | " + appContext.copyrightYear + qsTr(" Release")
                    }
                }

                Item { Layout.fillWidth: true }

                Rectangle {
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 40
                    color: baseTheme.color.base80

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 5
                        anchors.rightMargin: 6
                        spacing: 0

                        VLabel {
                            Layout.alignment: Qt.AlignRight
                            font.pointSize: baseTheme.pointSize(13)
                            color: baseTheme.color.base20
                            text: qsTr("VERSION")
                        }

                        VLabel {
                            objectName: "version"
                            Layout.alignment: Qt.AlignRight
                            font.pointSize: baseTheme.pointSize(13)
                            text: appContext.appVersion
                        }
                    }

                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: baseTheme.color.primary50
                    }
                }
            }

            VLabel {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Maximize your image quality, on autopilot. Varnel Lumvex improves your image quality through the use of AI models.")
            }

            Item { Layout.fillHeight: true }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: baseTheme.color.base70
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: -5
                spacing: 0

                VLabel {
                    font.pointSize: baseTheme.pointSize(13)
                    color: baseTheme.color.base50
                    text: qsTr("© 2019-") + appContext.copyrightYear + qsTr(" Varnel Labs LLC. All rights reserved.")
                }

                Item { Layout.fillWidth: true }

                VLabel {
                    objectName: "communityLink"
                    Layout.rightMargin: 10
                    font.pointSize: baseTheme.pointSize(13)
                    color: baseTheme.color.primary20
                    text: qsTr("community")

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: WebLinks.open(WebLinks.communityUrl)
                    }
                }

                VLabel {
                    objectName: "siteLink"
                    font.pointSize: baseTheme.pointSize(13)
                    color: baseTheme.color.primary20
                    text: WebLinks.siteUrl.replace(/^https:\/\//, "")

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: WebLinks.open(WebLinks.siteUrl)
                    }
                }
            }
        }
    }
}
