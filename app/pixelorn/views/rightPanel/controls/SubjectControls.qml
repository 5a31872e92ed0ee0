import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// Subject refine mode: the subject type the engine masks, the feathering of the mask edge and the
// colour and opacity of the mask overlay. The earlier subject settings return on cancel.
Item {
    id: _top

    // IN
    required property var controlState
    required property var imageProcessor

    // OUT
    readonly property bool generatingMask: _private.generatingMask

    signal done()
    signal procMask()

    implicitHeight: column.implicitHeight

    onVisibleChanged: {
        if (visible)
            _private.lastSubjectSettings = Object.assign({}, controlState.subjectSettings)
    }

    function cancel() {
        controlState.setSubjectSettings(_private.lastSubjectSettings)
        done()
    }

    QtObject {
        id: _state

        readonly property string storedType: {
            const type = _top.controlState.subjectSettings.model
            return typeof type === "string" ? type : ""
        }
        readonly property real storedFeathering: {
            const feathering = _top.controlState.subjectSettings.feathering
            return typeof feathering === "number" ? feathering : 0
        }
    }

    QtObject {
        id: _private

        property var lastSubjectSettings: ({})
        property bool generatingMask: true
    }

    Connections {
        target: _top.imageProcessor
        function onMaskChanged() { _private.generatingMask = false }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        RowLayout {
            spacing: 10
            Layout.leftMargin: 12
            Layout.rightMargin: 10
            Layout.topMargin: 12

            IconImage {
                source: baseTheme.icon.subject
                sourceSize: Qt.size(14, 14)
                color: baseTheme.color.base20
                Layout.topMargin: -1
            }

            VLabel { text: "Refining subject..." }
        }

        VListSelect {
            id: types
            objectName: "subjectTypes"
            twoColumn: true
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            model: [{ text: "Default", value: "Subject" }, { text: "Portrait", value: "Portrait" },
                    { text: "Landscape", value: "Landscape" }, { text: "None", value: "none" }]
            enabled: !_private.generatingMask
            processing: _private.generatingMask
            Component.onCompleted: setValue(_state.storedType)
            onCurrentValueChanged: {
                if (currentValue === "" || currentValue === _state.storedType)
                    return
                _private.generatingMask = true
                _top.controlState.setSubjectSettings({ model: currentValue })
            }

            Connections {
                target: _state
                function onStoredTypeChanged() { types.setValue(_state.storedType) }
            }
        }

        VSlider {
            id: feathering
            objectName: "feathering"
            labelText: "Feathering"
            from: 0
            to: 100
            defaultValue: Math.round(_state.storedFeathering * 100)
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            onReleased: {
                const wanted = value / 100
                if (wanted !== _state.storedFeathering)
                    _top.controlState.setSubjectSettings({ feathering: wanted })
            }

            Connections {
                target: _state
                function onStoredFeatheringChanged() { feathering.value = Math.round(_state.storedFeathering * 100) }
            }
        }

        VLabel {
            type: VLabel.Type.Control
            text: "Overlay"
            Layout.leftMargin: 10
        }

        VColorPicker {
            objectName: "overlayColor"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: -8
            defaultValue: mainSettings.maskOverlayColor
            defaultAlpha: mainSettings.maskOverlayOpacity
            onValueChanged: {
                if (Qt.colorEqual(value, mainSettings.maskOverlayColor))
                    return
                mainSettings.maskOverlayColor = value
                _top.procMask()
            }
            onAlphaChanged: mainSettings.maskOverlayOpacity = alpha
        }

        Item { Layout.preferredHeight: 2 }
    }
}
