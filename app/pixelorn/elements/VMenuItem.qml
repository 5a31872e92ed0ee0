import QtQuick
import QtQuick.Controls
import pixelorn

// One menu entry: a tick column, the text, the action's shortcut and a sub-menu arrow. Hidden
// entries take no height, so they leave no gap.
MenuItem {
    id: _top

    implicitWidth: 200
    implicitHeight: visible ? 30 : 0
    padding: 0
    indicator: null

    contentItem: Item {
        Text {
            id: checkColumn
            objectName: "checkMark"
            width: 15
            height: 30
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: PlatformChrome.glyphFontFamily
            font.pointSize: baseTheme.pointSize(9)
            color: baseTheme.color.base10
            text: _top.checked ? PlatformChrome.glyph(0xE73E) : ""
        }

        VLabel {
            objectName: "itemText"
            anchors.left: checkColumn.right
            anchors.right: shortcutText.left
            anchors.rightMargin: 10
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: _top.text
            opacity: _top.enabled ? 1 : 0.7
        }

        VLabel {
            id: shortcutText
            objectName: "shortcutText"
            anchors.right: parent.right
            anchors.rightMargin: _top.subMenu ? _top.arrow.width : 0
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: shortcutConverter.nativeText
            opacity: _top.enabled ? 0.7 : 0.5
        }

        // Turns the action's key sequence into the platform's text; it never reacts to keys.
        Shortcut {
            id: shortcutConverter
            enabled: false
            sequence: _top.action && _top.action.shortcut ? _top.action.shortcut : ""
        }
    }

    arrow: Canvas {
        x: _top.width - width
        width: 30
        height: 30
        visible: _top.subMenu !== null
        contextType: "2d"

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.moveTo(12, 12)
            ctx.lineTo(width - 12, height / 2)
            ctx.lineTo(12, height - 12)
            ctx.closePath()
            ctx.fillStyle = baseTheme.color.base10
            ctx.fill()
        }
    }

    background: VRoundedRectangle {
        implicitWidth: 200
        implicitHeight: 30
        topLeftRounded: false
        color: _top.highlighted ? baseTheme.color.base50 : "transparent"
        opacity: _top.enabled ? 1 : 0.7
    }
}
