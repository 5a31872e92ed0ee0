import QtQuick
import QtQuick.Controls
import pixelorn

// The small panel that follows the download of an update, in whole megabytes.
Item {
    id: _top

    // IN
    property bool isDownloading: false
    property int currDownloadAmount: 0
    property int fullDownloadAmount: 0
    property string title: qsTr("Downloading Updates")

    width: 300
    height: panel.height
    visible: isDownloading && fullDownloadAmount > 0

    Rectangle {
        id: panel
        width: parent.width
        height: content.implicitHeight + 20
        color: baseTheme.color.base90
        radius: baseTheme.radius

        Column {
            id: content
            anchors.fill: parent
            anchors.topMargin: 10
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 6

            Item {
                width: parent.width
                height: titleLabel.implicitHeight

                VLabel {
                    id: titleLabel
                    font.pointSize: baseTheme.pointSize(13)
                    text: _top.title
                }

                VLabel {
                    objectName: "amount"
                    anchors.right: parent.right
                    font.pointSize: baseTheme.pointSize(13)
                    text: VFormat.formatMemoryString(_top.currDownloadAmount * 1e6, 0) + " / "
                          + VFormat.formatMemoryString(_top.fullDownloadAmount * 1e6, 0)
                }
            }

            ProgressBar {
                id: bar
                objectName: "bar"
                width: parent.width
                height: 6
                value: _top.fullDownloadAmount > 0 ? _top.currDownloadAmount / _top.fullDownloadAmount : 0

                background: Rectangle {
                    implicitHeight: 6
                    radius: baseTheme.radius
                    color: baseTheme.color.base50
                }

                contentItem: Item {
                    implicitHeight: 6

                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: baseTheme.radius
                        color: baseTheme.color.updating50
                    }
                }
            }
        }
    }
}
