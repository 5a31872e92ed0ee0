import QtQuick
import QtQuick.Layouts
import pixelorn
import "clickTiming.js" as ClickTiming

// The in-window title bar of Windows and Linux: menu at the left, window buttons at the right, the
// title in the middle. Double click toggles maximisation, dragging moves the window.
Rectangle {
    id: _top

    // IN
    required property Window window
    property Component menuBar: null
    property Component updateIndicator: null
    property string windowTitle: ""
    property url windowIcon

    height: 30
    color: window.active ? baseTheme.color.base90 : baseTheme.color.base70

    function toggleMaximized() {
        console.debug("App visibility:", window.visibility)
        if (window.visibility === Window.Maximized || window.visibility === Window.FullScreen)
            window.showNormal()
        else
            window.showMaximized()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            const now = Date.now()
            const toggles = ClickTiming.isDoubleClick(_private.lastClick, now)
            _private.lastClick = now
            if (toggles)
                _top.toggleMaximized()
        }
    }

    DragHandler {
        target: null
        onActiveChanged: if (active) _top.window.startSystemMove()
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

        VLabel {
            anchors.verticalCenter: parent.verticalCenter
            color: baseTheme.color.base10
            text: _top.windowTitle
            elide: Text.ElideMiddle
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            Layout.preferredWidth: 270
            Layout.fillHeight: true
            sourceComponent: _top.menuBar
        }

        Item { Layout.fillWidth: true }

        Loader {
            id: _indicator
            Layout.preferredHeight: 22
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            sourceComponent: _top.updateIndicator
        }

        WinWindowControls {
            objectName: "windowControls"
            Layout.fillHeight: true
            windowState: _top.window.visibility
            onMinimize: _top.window.showMinimized()
            onMaximize: _top.toggleMaximized()
            onClose: _top.window.close()
        }
    }

    QtObject {
        id: _private

        property double lastClick: 0
    }
}
