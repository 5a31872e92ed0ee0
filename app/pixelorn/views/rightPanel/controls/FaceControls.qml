import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// Face refine mode: which detected faces Face Recovery treats. Faces are toggled in the preview;
// the box selects all or none and restores the earlier selection on cancel.
Item {
    id: _top

    // IN
    required property var controlState
    required property var imageProcessor

    signal done()

    implicitHeight: column.implicitHeight

    onVisibleChanged: {
        if (visible)
            _private.lastSelectedFaces = Array.from(_state.selectedFaces)
    }

    function cancel() {
        controlState.setParam("Face Recovery", "selectedFaces", _private.lastSelectedFaces)
        controlState.setParam("Face Recovery", "enabled", _state.selectedFaces.length > 0)
        done()
    }

    QtObject {
        id: _state

        readonly property var selectedFaces: {
            const entry = _top.controlState.currentControls["Face Recovery"]
            const faces = entry && entry.params ? entry.params.selectedFaces : undefined
            return faces ? faces : []
        }
        readonly property int detectedCount: {
            const faces = _top.imageProcessor.faceLandmarks
            return faces ? faces.length : 0
        }
    }

    QtObject {
        id: _private
        property var lastSelectedFaces: []
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        RowLayout {
            spacing: 10
            Layout.leftMargin: 12
            Layout.rightMargin: 10
            Layout.topMargin: 14

            IconImage {
                source: baseTheme.icon.faceDetect
                sourceSize: Qt.size(14, 14)
                color: baseTheme.color.base20
                Layout.topMargin: -1
            }

            VLabel { text: "Selecting faces" }
        }

        VLabel {
            text: "Click the faces in the preview panel to toggle Face Recovery."
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
        }

        VButton {
            objectName: "selectAll"
            text: "Select All"
            buttonStyle: VButton.Style.Secondary
            buttonHeight: 24
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            enabled: _state.selectedFaces.length !== _state.detectedCount
            onClicked: {
                const faces = []
                for (let i = 0; i < _state.detectedCount; ++i)
                    faces.push(i)
                _top.controlState.setParam("Face Recovery", "selectedFaces", faces)
            }
        }

        VButton {
            objectName: "selectNone"
            text: "Select None"
            buttonStyle: VButton.Style.Secondary
            buttonHeight: 24
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: -8
            enabled: _state.selectedFaces.length > 0
            onClicked: _top.controlState.setParam("Face Recovery", "selectedFaces", [])
        }

        Item { Layout.preferredHeight: 2 }
    }
}
