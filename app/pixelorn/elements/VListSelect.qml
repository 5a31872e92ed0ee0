import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// An always-open list of choices (model and size choices of the right panel) with a tick on the
// selected entry and the Autopilot marker on Autopilot's entry. Past `maxItems` entries the list
// is cut with three tenths of the next row showing; it never scrolls under the hand.
ColumnLayout {
    id: _top

    // IN
    property var model
    property string textRole: "text"
    property string valueRole: "value"
    property int maxItems: 4
    property var autoValue: null
    property bool hideCheck: false
    property bool processing: false
    property bool twoColumn: false

    // IN-OUT
    property int currentIndex: -1

    // OUT
    readonly property var currentValue: _state.currentEntry === undefined ? "" : _state.currentEntry[valueRole]
    readonly property var value: currentValue
    readonly property string currentText: _state.currentEntry === undefined ? "" : _state.currentEntry[textRole]

    function hasValue(value) {
        return _state.entries.some(entry => entry[valueRole] === value)
    }

    function setText(text) {
        if (model)
            currentIndex = _state.entries.findIndex(entry => entry[textRole] === text)
    }

    function setValue(value) {
        if (model)
            currentIndex = _state.entries.findIndex(entry => entry[valueRole] === value)
    }

    spacing: 0

    QtObject {
        id: _state

        readonly property var entries: Array.isArray(_top.model) ? _top.model : []
        readonly property var currentEntry: _top.currentIndex >= 0 ? entries[_top.currentIndex] : undefined
        readonly property real cellHeight: _top.twoColumn ? 36 : 42
        readonly property int rows: _top.twoColumn ? Math.ceil(entries.length / 2) : entries.length
        readonly property real shownHeight: entries.length > _top.maxItems ? (_top.maxItems + 0.3) * cellHeight
                                                                            : rows * cellHeight
    }

    Rectangle {
        objectName: "frame"
        Layout.fillWidth: true
        Layout.preferredHeight: _state.shownHeight + 4
        radius: 4
        clip: true
        color: _top.twoColumn ? "transparent" : baseTheme.color.base80

        GridView {
            id: grid
            objectName: "grid"
            y: 2
            width: parent.width
            height: _state.shownHeight
            interactive: false
            cellWidth: _top.twoColumn ? width / 2 : width
            cellHeight: _state.cellHeight
            model: _state.entries

            delegate: MouseArea {
                id: cell

                required property var modelData
                required property int index
                readonly property bool selected: index === _top.currentIndex

                width: grid.cellWidth
                height: grid.cellHeight
                hoverEnabled: true
                onClicked: _top.currentIndex = index

                Rectangle {
                    id: cellBackground
                    anchors.fill: parent
                    anchors.bottomMargin: cell.index < 2 ? 4 : 0
                    anchors.rightMargin: cell.index % 2 === 0 ? 4 : 0
                    radius: baseTheme.radius
                    color: baseTheme.color.base80

                    RowLayout {
                        anchors.fill: parent
                        anchors.bottomMargin: 1
                        anchors.leftMargin: _top.twoColumn ? 7 : 14
                        anchors.rightMargin: _top.twoColumn ? 8 : 18
                        spacing: 10

                        VLabel {
                            objectName: "entryText"
                            Layout.fillWidth: true
                            Layout.rightMargin: 4
                            text: cell.modelData[_top.textRole]
                            font.weight: cell.selected ? 600 : 400
                            color: cell.selected ? baseTheme.color.base10
                                   : !_top.enabled ? baseTheme.color.base50
                                   : cell.containsMouse ? baseTheme.color.base20
                                   : baseTheme.color.base30
                        }

                        VAutoPilotIndicator {
                            objectName: "autoPilotIndicator"
                            size: VAutoPilotIndicator.Size.Small
                            innerColor: baseTheme.color.base60
                            visible: AutopilotMatch.matchesAuto(cell.modelData[_top.valueRole], _top.autoValue)
                            modified: !cell.selected
                        }

                        VBusyIndicator {
                            objectName: "busyIndicator"
                            running: cell.selected && _top.processing
                        }

                        IconImage {
                            objectName: "tick"
                            Layout.preferredWidth: 12
                            Layout.preferredHeight: 12
                            sourceSize: Qt.size(12, 12)
                            source: baseTheme.icon.check
                            color: baseTheme.color.base10
                            visible: !(cell.selected && _top.processing)
                            opacity: cell.selected && !_top.hideCheck ? 1 : 0
                        }
                    }
                }

                Rectangle {
                    objectName: "separator"
                    visible: !_top.twoColumn && cell.index < _state.entries.length - 1
                    y: cell.height - 2
                    width: cell.width
                    height: 1
                    color: baseTheme.color.base60
                }
            }
        }
    }
}
