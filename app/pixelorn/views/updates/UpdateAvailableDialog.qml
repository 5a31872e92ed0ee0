import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn
import "UpdateRules.js" as UpdateRules

// The list of available updates with their release notes, the button that starts the update and
// the "Remind me:" choice that postpones the automatic appearance of this dialog.
Item {
    id: _top

    // IN
    required property var appUpdates
    required property string appName

    signal update(var entry)
    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    focus: true
    Keys.onEscapePressed: _top.close()
    Component.onCompleted: forceActiveFocus()

    readonly property QtObject _state: QtObject {
        readonly property var available: UpdateRules.available(_top.appUpdates)
        readonly property bool hasUpdates: available.length > 0
        readonly property real fixedHeight: header.height + 10 + 40
    }

    VBlockingOverlay {
        onClicked: _top.close()
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        width: 650
        height: Math.min(_top.height - 40, scroll.contentHeight + _state.fixedHeight)
        radius: 4
        color: baseTheme.color.base90

        MouseArea { anchors.fill: parent }

        VCloseButton {
            id: closeButton
            onClose: _top.close()
        }

        RowLayout {
            objectName: "remindMe"
            anchors.right: closeButton.left
            anchors.verticalCenter: closeButton.verticalCenter
            visible: _state.available.length >= UpdateRules.automaticDialogMinimum
            spacing: 8

            VLabel { text: qsTr("Remind me:") }

            VComboBox {
                id: snoozeChoice
                objectName: "snoozeChoice"
                Layout.preferredWidth: 100
                Layout.preferredHeight: 24
                model: [
                    { text: qsTr("Next Session"), value: 0 },
                    { text: qsTr("1 Day"), value: 1 },
                    { text: qsTr("1 Week"), value: 7 },
                    { text: qsTr("2 Weeks"), value: 14 },
                    { text: qsTr("1 Month"), value: 30 }
                ]
                onActivated: function (index) {
                    const days = valueAt(index)
                    if (typeof days === "number")
                        mainSettings.snoozeUpdateDialogUntil = UpdateRules.snoozeMoment(days, new Date())
                }
                Component.onCompleted: {
                    currentIndex = 0
                    mainSettings.snoozeUpdateDialogUntil = new Date()
                }
            }
        }

        RowLayout {
            id: header
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 12

            Image {
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                fillMode: Image.PreserveAspectFit
                source: baseTheme.icon.appIcon
            }

            ColumnLayout {
                spacing: 4

                VLabel {
                    objectName: "title"
                    font.pointSize: baseTheme.pointSize(16)
                    font.bold: true
                    text: _top.appName + " - " + (_state.hasUpdates ? qsTr("Update Available") : qsTr("Up to Date"))
                }

                VLabel {
                    objectName: "subtitle"
                    font.pointSize: baseTheme.pointSize(13)
                    color: baseTheme.color.base20
                    text: qsTr("Varnel Labs") + (_state.hasUpdates
                          ? qsTr(" | Update Size - ")
                            + VFormat.formatMemoryString(Number(_state.available[0].inapp_installer_file_size_bytes), 1)
                          : "")
                }
            }

            Item { Layout.fillWidth: true }
        }

        Flickable {
            id: scroll
            anchors.top: header.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.min(contentHeight, _top.height - _state.fixedHeight + 40)
            contentHeight: section.visible ? section.height : 0
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: VScrollBar { policy: ScrollBar.AsNeeded }

            Rectangle {
                id: section
                objectName: "updatesSection"
                property bool expanded: true

                width: scroll.width
                height: 49 + (expanded ? list.height + 1 : 0)
                visible: _state.hasUpdates
                color: baseTheme.color.base80

                RowLayout {
                    id: sectionHeader
                    width: parent.width
                    height: 48
                    spacing: 0

                    Rectangle {
                        Layout.preferredWidth: 3
                        Layout.fillHeight: true
                        color: baseTheme.color.auto50
                    }

                    MouseArea {
                        id: toggle
                        objectName: "sectionToggle"
                        Layout.leftMargin: 8
                        Layout.preferredWidth: 150
                        Layout.preferredHeight: 32
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: section.expanded = !section.expanded

                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            IconImage {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                sourceSize: Qt.size(8, 8)
                                source: baseTheme.icon.caretDown
                                rotation: section.expanded ? 180 : 0
                                color: toggle.containsMouse ? baseTheme.color.base30 : baseTheme.color.base50
                            }

                            VLabel {
                                color: baseTheme.color.auto50
                                text: qsTr("YOUR UPDATES")
                            }

                            VLabel {
                                objectName: "updateCount"
                                color: baseTheme.color.base30
                                text: "• " + _state.available.length + qsTr(" Updates")
                            }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    VLabel {
                        color: baseTheme.color.base30
                        text: qsTr("Updates do not disrupt the app.")
                    }

                    VButton {
                        objectName: "updateButton"
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        buttonWidth: 64
                        buttonHeight: 24
                        text: qsTr("Update")
                        onClicked: {
                            _top.update(_state.available[0])
                            _top.close()
                        }
                    }
                }

                Rectangle {
                    anchors.top: sectionHeader.bottom
                    width: parent.width
                    height: 1
                    visible: section.expanded
                    color: baseTheme.color.base70
                }

                ListView {
                    id: list
                    objectName: "updateList"
                    anchors.top: sectionHeader.bottom
                    anchors.topMargin: 1
                    width: parent.width
                    height: contentHeight
                    visible: section.expanded
                    interactive: false
                    reuseItems: true
                    model: _state.available
                    delegate: UpdateListDelegate {}
                }
            }
        }
    }
}
