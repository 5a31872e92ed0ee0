import QtQuick
import pixelorn
import "UpdateRules.js" as UpdateRules

// The title bar's badge that counts the available updates; a click on its label opens the list.
Rectangle {
    id: _top

    // IN
    required property QtObject updater

    readonly property int count: UpdateRules.available(updater.updateVersions).length

    radius: 3
    implicitWidth: label.implicitWidth + 10
    implicitHeight: 22
    color: count >= 3 ? baseTheme.color.alert70
                      : updater.isUpdateAvailable ? baseTheme.color.primary70 : "transparent"

    VLabel {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        color: baseTheme.color.base10
        text: UpdateRules.indicatorText(_top.count)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: updateAvailableLoader.active = true
        }
    }
}
