import QtQuick
import QtQuick.Controls

// The in-window menu bar: dark while the window is active, titles without their "&" marker.
MenuBar {
    id: _top

    delegate: MenuBarItem {
        id: item

        contentItem: VLabel {
            objectName: "title"
            text: item.text.replace("&", "")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            opacity: item.enabled ? 1 : 0.3
        }

        background: Rectangle {
            implicitWidth: 40
            implicitHeight: 30
            color: item.highlighted ? baseTheme.color.base70 : "transparent"
            opacity: item.enabled ? 1 : 0.3
        }
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 30
        color: _top.Window.active ? baseTheme.color.base90 : baseTheme.color.base70
    }
}
