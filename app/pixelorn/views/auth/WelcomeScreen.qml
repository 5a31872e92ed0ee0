import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import pixelorn

// The empty window: drop images or a folder, or browse for images.
Item {
    id: _top

    signal browseImages()

    anchors.fill: parent

    MouseArea {
        anchors.fill: parent
        onClicked: _top.browseImages()
    }

    Rectangle {
        id: frame
        objectName: "dropFrame"
        anchors.fill: parent
        anchors.margins: 20
        radius: baseTheme.radius
        color: dropArea.containsDrag ? baseTheme.color.primary50 : baseTheme.color.base80

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 20

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 43
                fillMode: Image.PreserveAspectFit
                source: baseTheme.icon.imageIcon
            }

            VLabel {
                Layout.alignment: Qt.AlignHCenter
                font.pointSize: baseTheme.pointSize(13)
                text: "Drop Images or Folder"
            }

            VButton {
                objectName: "browseButton"
                Layout.alignment: Qt.AlignHCenter
                buttonWidth: 286
                buttonHeight: 47
                text: "Browse Images..."
                onClicked: _top.browseImages()
            }

            VLabel {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                text: "Getting Started for New Users:"
            }

            VLabel {
                objectName: "guideLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: -20
                color: baseTheme.color.primary20
                text: "Varnel Lumvex Quick Start Guide"

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(_private.guideUrl)
                }
            }
        }

        Shape {
            anchors.fill: parent
            containsMode: Shape.BoundingRectContains

            ShapePath {
                strokeWidth: 1
                strokeColor: "white"
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: [5, 5]
                joinStyle: ShapePath.RoundJoin
                startX: 0; startY: 0
                PathLine { x: frame.width; y: 0 }
                PathLine { x: frame.width; y: frame.height }
                PathLine { x: 0; y: frame.height }
                PathLine { x: 0; y: 0 }
            }
        }
    }

    QtObject {
        id: _private
        readonly property string guideUrl: "https://support.varnellabs.com/article/124-varnel-lumvex-quick-start"
    }

    // Dropped files are taken by the host integrations; the screen only highlights.
    DropArea {
        id: dropArea
        anchors.fill: parent
    }
}
