import QtQuick
import QtQuick.Controls

// The context menu; its action and sub-menu entries are drawn as VMenuItem.
Menu {
    id: _top

    width: 200

    background: Rectangle {
        implicitWidth: 200
        color: baseTheme.color.base70
        radius: baseTheme.radius
    }

    delegate: VMenuItem {}
}
