import QtQuick
import QtQuick.Layouts
import pixelorn
import "SectionMatch.js" as SectionMatch

// One enhancement category of the right panel: its header and, while the category is on and
// expanded, its controls. The controls are created once and only shown or hidden.
Rectangle {
    id: _top

    // IN
    required property var controlState
    required property string category
    property string labelText: ""
    property url icon
    property bool locked: false
    property string lockedText: ""
    property string description: ""
    required default property Component content

    // OUT
    readonly property bool modified: !SectionMatch.matchesAuto(_state.current, _state.auto)
    readonly property bool subjectHovered: header.subjectHovered
    readonly property alias loader: body
    readonly property bool on: _state.on
    readonly property bool expanded: _state.on && header.expanded

    signal toggledEnabled()

    radius: 4
    color: _state.on ? baseTheme.color.base60 : baseTheme.color.base80
    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        readonly property var controls: _top.controlState.currentControls
        readonly property var current: controls[_top.category]
        readonly property var auto: controls.autoPilotSettings ? controls.autoPilotSettings[_top.category] : undefined
        readonly property bool on: _top.enabled && current !== undefined && current !== null && current.enabled === true
        readonly property bool autoSuggested: auto !== undefined && auto !== null && auto.enabled === true
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        EnhancementLabel {
            id: header
            Layout.fillWidth: true
            controlState: _top.controlState
            category: _top.category
            icon: _top.icon
            labelText: _top.labelText
            locked: _top.locked
            lockedText: _top.lockedText
            description: _top.description
            enabled: _state.on
            autoSuggested: _state.autoSuggested
            modified: _top.modified
            onToggledEnabled: _top.toggledEnabled()
        }

        Loader {
            id: body
            objectName: "body"
            Layout.fillWidth: true
            Layout.preferredHeight: visible && item ? item.implicitHeight : 0
            sourceComponent: _top.content
            visible: _top.expanded
        }
    }
}
