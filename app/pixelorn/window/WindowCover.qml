import QtQuick
import pixelorn

// Covers the window in its own colour while its interface is made. Beneath the cover, one item of
// each kind the interface draws (a rectangle, a rounded one, an image, text and the copy effect),
// so that the render thread compiles their programs before the interface's first frame.
Item {
    id: _top

    // IN: the window's colour
    required property color color

    anchors.fill: parent
    z: 1e6

    Item {
        width: 40
        height: 20

        Rectangle {
            id: flat
            width: 10
            height: 10
            color: "gray"
        }

        Rectangle {
            x: 10
            width: 10
            height: 10
            radius: 3
            antialiasing: true
            color: "gray"
        }

        Image {
            x: 20
            source: "qrc:/icons/check-10.png"
        }

        Text {
            y: 10
            text: "Aa"
            color: "white"
        }

        ShaderEffectSource {
            id: flatSource
            sourceItem: flat
            width: 0
            height: 0
        }

        Item {
            x: 30
            width: 10
            height: 10

            VCloneShader { source: flatSource }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: _top.color
    }
}
