import QtQuick
import pixelorn

// The three window buttons of the in-window title bar: minimise, maximise or restore, close.
Row {
    id: _top

    // IN: the window's visibility as Qt numbers it (2 windowed, 3 minimised, 4 maximised, 5 full screen)
    property int windowState: Window.Windowed

    signal minimize()
    signal maximize()
    signal close()

    Repeater {
        model: [
            { name: "minimize", glyph: 0xE921, hover: baseTheme.color.base70 },
            { name: "maximize", glyph: _top.windowState === Window.Windowed ? 0xE922 : 0xE923, hover: baseTheme.color.base70 },
            { name: "close", glyph: 0xE8BB, hover: baseTheme.color.alert50 }
        ]

        delegate: Rectangle {
            required property var modelData

            objectName: modelData.name
            width: 50
            height: _top.height
            color: _mouse.containsMouse ? modelData.hover : "transparent"

            VLabel {
                anchors.centerIn: parent
                font.family: PlatformChrome.glyphFontFamily
                text: PlatformChrome.glyph(modelData.glyph)
            }

            MouseArea {
                id: _mouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: _top[modelData.name]()
            }
        }
    }
}
