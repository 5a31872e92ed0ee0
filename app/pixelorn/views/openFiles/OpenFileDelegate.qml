import QtQuick
import pixelorn

// One thumbnail of the open-files strip: the image cropped to fill, its Autopilot and filter badges,
// the menu corner and the border that marks the current image.
Item {
    id: _top

    // IN: the row of the open-images model
    required property int index
    required property string filepath
    required property var controls

    // OUT
    readonly property bool isCurrentItem: ListView.isCurrentItem
    readonly property string currentFile: filepath
    readonly property string filePath: imageUtils.getFilename(currentFile)
    readonly property bool hovered: cellArea.containsMouse || menuArea.containsMouse

    signal clicked(int index)
    signal menuRequestedForItem(Item item, string path)

    width: 100
    height: 78

    QtObject {
        id: _state

        readonly property bool isModifiedFromAutopilot: Object.keys(_top.controls).length > 0
                                                        && controlState.isModifiedFromAutopilot(_top.currentFile)
        readonly property bool someFiltersLoaded: OpenFileSummary.someFilterEnabled(_top.controls)
        function enabled(category) {
            return !!_top.controls[category] && _top.controls[category].enabled === true
        }
    }

    MouseArea {
        id: cellArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                _top.menuRequestedForItem(_top, _top.currentFile)
            else
                _top.clicked(_top.index)
        }
    }

    Item {
        id: imageArea
        anchors.fill: parent
        anchors.margins: 1

        Image {
            id: thumbnail
            objectName: "thumbnail"
            anchors.fill: parent
            anchors.margins: 1
            asynchronous: true
            // Read only while the strip shows: a hidden strip's thumbnail would decode the whole
            // photo beside the window's own read.
            source: _top.visible && _top.currentFile ? imageUtils.stringToUrl(_top.currentFile) : ""
            sourceSize: Qt.size(200, 156)
            fillMode: Image.PreserveAspectCrop
            autoTransform: true
            clip: true

            Rectangle {
                objectName: "badgeBar"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                height: 16
                width: badges.width + 4
                color: baseTheme.color.base90o70
                visible: !_state.isModifiedFromAutopilot || _state.someFiltersLoaded

                Row {
                    id: badges
                    anchors.centerIn: parent
                    spacing: 2

                    Item {
                        objectName: "autopilotBadge"
                        visible: !_state.isModifiedFromAutopilot
                        width: indicator.width + 4 + (_state.someFiltersLoaded ? 2 : 4)
                        height: 12
                        VAutoPilotIndicator {
                            id: indicator
                            x: 4
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Repeater {
                        model: [
                            { category: "Face Recovery", icon: baseTheme.icon.group },
                            { category: "Denoise", icon: baseTheme.icon.denoise },
                            { category: "RAW", icon: baseTheme.icon.denoise },
                            { category: "Sharpen", icon: baseTheme.icon.sharpen },
                            { category: "Enhance", icon: baseTheme.icon.enhance }
                        ]
                        Image {
                            required property var modelData
                            objectName: "filterBadge"
                            visible: _state.enabled(modelData.category)
                            source: modelData.icon
                            width: 12
                            height: 12
                            sourceSize: Qt.size(24, 24)
                            fillMode: Image.PreserveAspectFit
                        }
                    }
                }
            }
        }

        VRoundedRectangle {
            objectName: "menuCorner"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 24
            height: 24
            radius: 4
            topLeftRounded: false
            topRightRounded: false
            bottomRightRounded: false
            color: _top.isCurrentItem ? baseTheme.color.primary50
                 : menuArea.containsMouse ? baseTheme.color.base50 : baseTheme.color.base80

            Image {
                anchors.centerIn: parent
                width: 3
                height: implicitWidth > 0 ? 3 * implicitHeight / implicitWidth : 0
                fillMode: Image.PreserveAspectFit
                source: _top.hovered || _top.isCurrentItem ? baseTheme.icon.ellipsesVertical10
                                                           : baseTheme.icon.ellipsesVertical30
            }

            MouseArea {
                id: menuArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: _top.menuRequestedForItem(_top, _top.currentFile)
            }
        }

        Column {
            objectName: "fallback"
            anchors.fill: parent
            anchors.margins: 8
            visible: thumbnail.status !== Image.Ready

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 30
                height: 30
                fillMode: Image.PreserveAspectFit
                source: baseTheme.icon.imagePlaceholder
            }
            VLabel {
                objectName: "fallbackName"
                width: parent.width
                height: 20
                text: _top.filePath
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                font.pointSize: baseTheme.pointSize(10)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        radius: 4
        border.color: _top.isCurrentItem ? baseTheme.color.primary50 : baseTheme.color.base80
    }
}
