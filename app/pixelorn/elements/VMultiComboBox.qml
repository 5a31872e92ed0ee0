import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A drop-down with several entries ticked at once. Rows take the clicks themselves, so the list
// stays open while the user ticks; `currentItems` holds the ticked values in model order.
VComboBox {
    id: _top

    // IN-OUT
    property var currentItems: []

    displayText: {
        if (currentItems.length === 0)
            return "None selected"
        return currentItems.map(value => _private.textOf(value)).join(", ")
    }

    QtObject {
        id: _private

        function entries() {
            return Array.isArray(_top.model) ? _top.model : []
        }

        function positionOf(value) {
            return entries().findIndex(entry => entry[_top.valueRole] === value)
        }

        function textOf(value) {
            const entry = entries()[positionOf(value)]
            return entry === undefined ? "" : entry[_top.textRole]
        }

        function toggle(value) {
            if (_top.currentItems.indexOf(value) >= 0) {
                _top.currentItems = _top.currentItems.filter(item => item !== value)
                return
            }
            _top.currentItems = _top.currentItems.concat([value])
                                                 .sort((a, b) => positionOf(a) - positionOf(b))
        }
    }

    delegate: Item {
        id: row

        required property var modelData
        required property int index
        readonly property bool ticked: _top.currentItems.indexOf(modelData[_top.valueRole]) >= 0

        width: _top.width
        height: _top.height

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: rowArea.containsMouse ? baseTheme.color.primary50 : baseTheme.color.base80
        }

        VLabel {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: tick.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.modelData[_top.textRole]
            elide: Text.ElideMiddle
        }

        IconImage {
            id: tick
            objectName: "tick"
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            sourceSize: Qt.size(12, 12)
            source: baseTheme.icon.check
            color: baseTheme.color.base10
            opacity: row.ticked ? 1 : 0
        }

        MouseArea {
            id: rowArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: _private.toggle(row.modelData[_top.valueRole])
        }
    }
}
