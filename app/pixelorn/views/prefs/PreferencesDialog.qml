import QtQuick
import QtQuick.Layouts
import pixelorn

// The preferences: "General" and "Autopilot" tabs over working copies, stored together on "Save".
Item {
    id: _top

    // IN
    required property var deviceList
    required property int preferencesTab

    signal changePreferencesTab(int index)
    signal reloadImage()
    signal changeDefaultSubject()
    signal changeFaceDetection()
    signal changeSharpenBlurs()
    signal changeAutoUpscaling()
    signal close()

    anchors.fill: parent
    anchors.topMargin: 30
    focus: true

    Keys.onEscapePressed: _top.close()

    Component.onCompleted: {
        forceActiveFocus()
        generalPage.resetChanges()
        autopilotPage.resetChanges()
    }

    QtObject {
        id: _private
        readonly property int nonContentHeight: 105 + footerRow.height
    }

    VBlockingOverlay {
        anchors.fill: parent
        onClicked: globalFocus.forceActiveFocus()
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        width: 136 + 441 + 40
        height: Math.min(600, _top.height - 40)
        color: baseTheme.color.base90
        radius: baseTheme.radius

        MouseArea {
            anchors.fill: parent
            onClicked: globalFocus.forceActiveFocus()
        }

        VCloseButton {
            objectName: "closeButton"
            anchors.top: parent.top
            anchors.right: parent.right
            onClose: {
                globalFocus.forceActiveFocus()
                _top.close()
                generalPage.resetChanges()
                autopilotPage.resetChanges()
            }
        }

        RowLayout {
            id: headerRow
            anchors.top: parent.top
            anchors.topMargin: 20
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 20

            VLabel {
                font.pointSize: baseTheme.pointSize(15)
                text: "Preferences"
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            id: separator
            anchors.top: headerRow.bottom
            anchors.topMargin: 20
            width: parent.width
            height: 1
            color: baseTheme.color.base60
        }

        ListView {
            id: tabList
            objectName: "tabList"
            anchors.top: separator.bottom
            anchors.topMargin: 20
            anchors.left: parent.left
            anchors.leftMargin: 20
            width: 136
            height: panel.height - _private.nonContentHeight
            interactive: false
            spacing: 5
            model: ["General", "Autopilot"]

            delegate: Rectangle {
                required property int index
                required property string modelData
                readonly property bool current: index === _top.preferencesTab

                width: 120
                height: 30
                radius: 5
                color: current ? baseTheme.color.base80 : "transparent"
                border.width: current ? 1 : 0
                border.color: baseTheme.color.base30

                VLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    type: VLabel.Type.EnhancementHeader
                    color: parent.current ? baseTheme.color.base10 : baseTheme.color.base20
                    text: parent.modelData
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _top.changePreferencesTab(parent.index)
                }
            }
        }

        StackLayout {
            id: pages
            anchors.top: separator.bottom
            anchors.left: tabList.right
            width: 441
            height: panel.height - _private.nonContentHeight
            currentIndex: _top.preferencesTab

            GeneralPreferences {
                id: generalPage
                objectName: "generalPage"
                deviceList: _top.deviceList
                onReloadImage: _top.reloadImage()
            }

            AutoPilotPreferences {
                id: autopilotPage
                objectName: "autopilotPage"
                onChangeDefaultSubject: _top.changeDefaultSubject()
                onChangeFaceDetection: _top.changeFaceDetection()
                onChangeSharpenBlurs: _top.changeSharpenBlurs()
                onChangeAutoUpscaling: _top.changeAutoUpscaling()
            }
        }

        Rectangle {
            id: footerSeparator
            anchors.top: pages.bottom
            width: parent.width
            height: 1
            color: baseTheme.color.base60
        }

        RowLayout {
            id: footerRow
            anchors.top: footerSeparator.bottom
            anchors.topMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 20

            VButton {
                objectName: "cancelButton"
                buttonStyle: VButton.Style.Secondary
                buttonHeight: 34
                text: "Cancel"
                onClicked: {
                    globalFocus.forceActiveFocus()
                    _top.close()
                }
            }

            VButton {
                objectName: "saveButton"
                buttonHeight: 34
                text: "Save"
                onClicked: {
                    globalFocus.forceActiveFocus()
                    generalPage.applyChanges()
                    autopilotPage.applyChanges()
                    _top.close()
                }
            }
        }
    }
}
