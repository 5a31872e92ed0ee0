import QtQuick
import QtQuick.Layouts
import pixelorn

// Controls of the "Face Recovery" section: the strength, the number of selected faces and the
// button that opens face selection.
ColumnLayout {
    id: _top

    // IN
    required property var controlState

    signal selectFaces()

    spacing: 10
    clip: true

    QtObject {
        id: _state

        readonly property var entry: _top.controlState.currentControls["Face Recovery"] || {}
        readonly property var autoEntry: {
            const settings = _top.controlState.currentControls.autoPilotSettings
            return settings && settings["Face Recovery"] ? settings["Face Recovery"] : {}
        }
        readonly property int selectedCount: {
            const faces = entry.params ? entry.params.selectedFaces : undefined
            return faces ? faces.length : 0
        }
    }

    StrengthSlider {
        objectName: "strength"
        controlState: _top.controlState
        category: "Face Recovery"
        key: "param1"
        labelText: "Strength"
        // A missing Autopilot value gives -100: no mark.
        autoValue: _state.autoEntry.enabled === true
                   ? Math.round((_state.autoEntry.params && typeof _state.autoEntry.params.param1 === "number"
                                 ? _state.autoEntry.params.param1 : -1) * 100)
                   : -1
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.topMargin: 5
        Layout.bottomMargin: 10

        VLabel {
            objectName: "faceCount"
            type: VLabel.Type.Control
            text: _state.selectedCount + " faces selected"
            Layout.fillWidth: true
        }

        VButton {
            objectName: "selectButton"
            text: "Select"
            buttonStyle: VButton.Style.Secondary
            buttonWidth: 60
            buttonHeight: 18
            font.pointSize: baseTheme.pointSize(10)
            onClicked: _top.selectFaces()
        }
    }
}
