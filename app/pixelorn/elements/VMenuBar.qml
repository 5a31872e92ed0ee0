import QtQuick
import QtQuick.Controls

// The in-window menu bar: dark while the window is active, titles without their "&" marker.
MenuBar {
    id: _top

    delegate: MenuBarItem {
        id: item

        // A menu closed with Escape while the pointer rests on its title leaves the bar waiting
        // for it to close once more, so the next click on a title did nothing. Such a close is
        // passed to the bar as the click that closes a menu. A click on the title closes the
        // menu through the bar itself and needs nothing.
        property bool titleClick: false
        property bool closedOverTitle: false

        onPressed: titleClick = true
        onReleased: Qt.callLater(() => item.titleClick = false)
        onCanceled: titleClick = false

        Connections {
            target: item.menu
            function onAboutToHide() { item.closedOverTitle = !item.titleClick && item.highlighted && item.hovered }
            function onClosed() {
                if (!item.closedOverTitle)
                    return
                item.closedOverTitle = false
                item.triggered()
            }
        }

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
