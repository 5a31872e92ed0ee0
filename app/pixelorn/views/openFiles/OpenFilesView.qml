import QtQuick
import QtQuick.Controls
import pixelorn

// The strip of open images under the preview: one thumbnail per loaded image, the current one
// marked and kept in view, a click switching images and a summary tooltip over the hovered one.
Rectangle {
    id: _top

    // IN
    required property var controlState
    property var contextMenu: null

    // OUT
    readonly property bool scrollBarVisible: scrollBar.size < 1

    signal closeRefineMode()
    signal menuRequestedForItem(Item item, string path)

    color: baseTheme.color.base80

    QtObject {
        id: _state

        readonly property bool menuVisible: !!_top.contextMenu && _top.contextMenu.visible === true
    }

    QtObject {
        id: _private

        property var visibleIndexes: ({})

        function showIndex(index) {
            list.currentIndex = index
            if (index >= 0)
                list.positionViewAtIndex(index, ListView.Contain)
        }

        function cellClicked(index) {
            _top.closeRefineMode()
            if (_top.controlState.currentIndex !== index) {
                list.currentIndex = index
                _top.controlState.currentIndex = index
            }
        }

        function cellHovered(cell, hovered) {
            if (hovered) {
                tooltip.controls = cell.controls
                tooltip.currentFile = cell.currentFile
                tooltip.filePath = cell.filePath
                tooltip.x = Math.max(8, Math.min(cell.x - list.contentX, _top.width - tooltip.width - 8))
                visibleIndexes = { [cell.index]: true }
            } else {
                const indexes = Object.assign({}, visibleIndexes)
                delete indexes[cell.index]
                visibleIndexes = indexes
            }
        }

        function wheel(event) {
            let delta = event.angleDelta.y
            if (delta === 0 && appContext.isWindows)
                delta = event.angleDelta.x
            if (delta > 0)
                scrollBar.decrease()
            else
                scrollBar.increase()
        }
    }

    Connections {
        target: _top.controlState
        function onCurrentIndexChanged() { _private.showIndex(_top.controlState.currentIndex) }
    }

    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        anchors.margins: 8
        anchors.topMargin: 0
        orientation: ListView.Horizontal
        spacing: 5
        reuseItems: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // One row per open image; a change of one image's settings updates only its cell.
        model: _top.controlState.openImagesModel
        onCountChanged: _private.showIndex(_top.controlState.currentIndex)

        delegate: OpenFileDelegate {
            id: cell
            width: 100
            // The strip's height, less the scroll bar's room while it shows.
            height: list.height - (_top.scrollBarVisible ? 16 : 0)
            onClicked: index => _private.cellClicked(index)
            onHoveredChanged: _private.cellHovered(cell, hovered)
            onMenuRequestedForItem: (item, path) => _top.menuRequestedForItem(item, path)
        }

        ScrollBar.horizontal: VScrollBar {
            id: scrollBar
            objectName: "scrollBar"
            orientation: Qt.Horizontal
            topPadding: 5
            stepSize: list.contentWidth > 0 ? list.width / (list.contentWidth * 10) : 0
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: event => _private.wheel(event)
        }
    }

    OpenFileTooltip {
        id: tooltip
        objectName: "tooltip"
        y: -height - 50
        visible: !_state.menuVisible && Object.keys(_private.visibleIndexes).length > 0
    }
}
