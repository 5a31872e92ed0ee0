import QtQuick
import QtQuick.Controls

// The thin scroll bar of the scrolling panels: no track, a rounded handle that shows while the
// bar is always on, in use, or the content does not fit.
ScrollBar {
    id: _top

    orientation: Qt.Vertical
    policy: ScrollBar.AlwaysOn
    minimumSize: 0.1
    topPadding: 0
    bottomPadding: 0

    width: vertical ? 12 : (parent ? parent.width : 0)
    height: vertical ? (parent ? parent.height : 0) : 12
    x: !vertical ? 0 : _state.parentMirrored ? 2 : (parent ? parent.width - 12 : 0)
    y: vertical ? _state.parentTopPadding : (parent ? parent.height - 12 : 0)

    QtObject {
        id: _state
        readonly property bool parentMirrored: !!_top.parent && _top.parent.mirrored === true
        readonly property real parentTopPadding: _top.parent && typeof _top.parent.topPadding === "number"
                                                 ? _top.parent.topPadding : 0
    }

    background: Item {
        implicitWidth: 0
        implicitHeight: 0
    }

    contentItem: Rectangle {
        implicitWidth: _top.vertical ? 6 : 100
        implicitHeight: _top.vertical ? 100 : 6
        radius: (_top.vertical ? width : height) / 2
        color: _top.pressed ? baseTheme.color.base30 : baseTheme.color.base50
        opacity: _top.policy === ScrollBar.AlwaysOn || _top.active || _top.size < 1 ? 0.75 : 0

        Behavior on opacity {
            NumberAnimation {}
        }
    }
}
