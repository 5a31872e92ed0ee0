import QtQuick
import pixelorn
import "clickTiming.js" as ClickTiming

// The title strip laid over macOS's transparent system title bar: the system keeps its window
// buttons and edge resizing; this bar adds moving by dragging and maximising by double click.
Rectangle {
    id: _top

    // IN
    property string windowTitle: ""
    property url windowIcon
    property Component updateIndicator: null

    signal startSystemMove()
    signal showMaximized()

    height: 30
    color: Window.active ? baseTheme.color.base90 : baseTheme.color.base70

    MouseArea {
        anchors.fill: parent
        onClicked: {
            const now = Date.now()
            const toggles = ClickTiming.isDoubleClick(_private.lastClick, now)
            _private.lastClick = now
            if (toggles)
                _top.showMaximized()
        }
    }

    DragHandler {
        target: null
        onActiveChanged: if (active) _top.startSystemMove()
    }

    Row {
        anchors.centerIn: parent
        height: parent.height
        spacing: 6

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            fillMode: Image.PreserveAspectFit
            source: _top.windowIcon
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: baseTheme.color.base10
            textFormat: Text.PlainText
            text: _top.windowTitle
        }
    }

    Loader {
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.right: parent.right
        anchors.rightMargin: 6
        height: 22
        width: item ? item.width : 0
        sourceComponent: _top.updateIndicator
    }

    QtObject {
        id: _private

        property double lastClick: 0
    }
}
