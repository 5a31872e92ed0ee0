import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import pixelorn

// The scrolling column of one preferences tab.
Flickable {
    id: _top

    default property alias userItems: column.children

    contentWidth: 425
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: VScrollBar {
        parent: _top
        x: 425
        width: 16
        height: _top.height
        policy: _top.contentHeight > _top.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    MouseArea {
        width: 425
        height: Math.max(_top.height, column.implicitHeight)
        onClicked: globalFocus.forceActiveFocus()
    }

    ColumnLayout {
        id: column
        width: 425
        spacing: 16
    }
}
