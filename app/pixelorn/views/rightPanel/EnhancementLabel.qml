import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// Header row of an enhancement section: caret, icon, name, subject-only mark, Autopilot mark, lock
// and the on switch. A click anywhere on the row but the switch switches an unlocked category on
// and opens or closes its body.
Item {
    id: _top

    // IN
    required property var controlState
    required property string category
    required property url icon
    property string labelText: ""
    property bool locked: false
    property string lockedText: ""
    property string description: ""
    // Only says that the category is on: the row stays clickable while it is false.
    property bool enabled: false
    property bool autoSuggested: false
    property bool modified: false

    // OUT
    property bool expanded: false
    readonly property bool subjectHovered: subjectArea.containsMouse

    signal toggledEnabled()

    implicitHeight: 40

    onEnabledChanged: expanded = false

    QtObject {
        id: _state

        readonly property bool rowHovered: rowArea.containsMouse || iconArea.containsMouse
                                           || subjectArea.containsMouse || lockArea.containsMouse
        readonly property color textColor: _top.enabled ? baseTheme.color.base10 : baseTheme.color.base20
        readonly property bool showSubjectMark: {
            const entry = _top.controlState.currentControls[_top.category]
            const mask = entry && entry.params ? entry.params.mask : undefined
            return _top.enabled && (mask === "Subject" || mask === true)
        }
    }

    QtObject {
        id: _private

        function rowClicked() {
            if (!_top.locked) {
                _top.controlState.setParam(_top.category, "enabled", true)
                _top.toggledEnabled()
            }
            if (_top.enabled)
                expandAndActivate()
        }

        function switchClicked(wasOn) {
            _top.controlState.setParam(_top.category, "enabled", !wasOn)
            _top.toggledEnabled()
            if (_top.enabled)
                expandAndActivate()
        }

        function expandAndActivate() {
            _top.expanded = !_top.expanded
            _top.controlState.setActiveCategory(_top.category)
        }
    }

    MouseArea {
        id: rowArea
        objectName: "row"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: _top.locked && !_top.enabled ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: _private.rowClicked()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Item { Layout.preferredWidth: 4 - parent.spacing }

        IconImage {
            objectName: "caret"
            visible: _top.enabled
            source: _top.expanded ? baseTheme.icon.caretDown : baseTheme.icon.caretRight
            sourceSize: Qt.size(8, 8)
            color: _state.rowHovered ? baseTheme.color.base10 : baseTheme.color.base20
        }

        IconImage {
            source: _top.icon
            sourceSize: Qt.size(16, 16)
            color: _state.textColor

            MouseArea {
                id: iconArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
        }

        VLabel {
            objectName: "label"
            type: VLabel.Type.EnhancementHeader
            text: _top.labelText !== "" ? _top.labelText : _top.category
            color: _state.textColor
        }

        Item { Layout.fillWidth: true }

        IconImage {
            objectName: "subjectMark"
            visible: _state.showSubjectMark
            source: baseTheme.icon.subject
            sourceSize: Qt.size(12, 12)
            color: subjectArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20

            MouseArea {
                id: subjectArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
        }

        VAutoPilotIndicator {
            objectName: "autoPilotMark"
            visible: _top.autoSuggested
            modified: _top.modified
        }

        IconImage {
            objectName: "lockMark"
            visible: _top.locked
            source: baseTheme.icon.lock
            sourceSize: Qt.size(12, 12)
            color: lockArea.containsMouse ? baseTheme.color.base20 : baseTheme.color.base30

            MouseArea {
                id: lockArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
        }

        VSwitch {
            id: toggle
            objectName: "switch"
            Layout.leftMargin: -4
            checked: _top.enabled
            enabled: !_top.locked
            hoverEnabled: true
            disabledColor: checked ? baseTheme.color.base30 : baseTheme.color.base60
            pressedColor: !enabled && checked ? baseTheme.color.base10 : baseTheme.color.base30
            onClicked: {
                // The switch shows the model's state, never its own.
                const wasOn = _top.enabled
                checked = Qt.binding(() => _top.enabled)
                _private.switchClicked(wasOn)
            }

            HoverHandler { id: switchHover }
        }
    }

    VTooltip {
        objectName: "lockTooltip"
        mode: VTooltip.Mode.MultiLine
        text: _top.lockedText
        visible: _top.locked && (lockArea.containsMouse || switchHover.hovered)
        anchors.right: parent.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
    }

    VTooltip {
        objectName: "descriptionTooltip"
        text: _top.description
        visible: _top.description !== "" && iconArea.containsMouse
        anchors.right: parent.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
    }
}
