import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn
import "SharpenBlur.js" as SharpenBlur

// Controls of the "Sharpen" section: the blur type, its strength and clarity, and "Subject Only"
// once the subject of the image is known.
ColumnLayout {
    id: _top

    // IN
    required property var controlState
    required property var imageProcessor

    signal isSubjectHoveredChanged(bool hovered)

    spacing: 16
    clip: true

    QtObject {
        id: _state

        readonly property var entry: _top.controlState.currentControls.Sharpen || {}
        readonly property var params: entry.params || {}
        readonly property var autoEntry: {
            const settings = _top.controlState.currentControls.autoPilotSettings
            return settings && settings.Sharpen ? settings.Sharpen : {}
        }
        readonly property var autoParams: autoEntry.params || {}
        readonly property string storedBlurType: SharpenBlur.blurTypeOf(entry.model, params)
        readonly property string suggestedBlurType: SharpenBlur.suggestedBlurType(autoEntry)
        readonly property string blurType: blurTypes.currentValue
        readonly property bool storedMask: params.mask === true
        // The engine's last analysis of the current file found a subject.
        property bool subjectDetected: false
        readonly property bool maskingStrokes: {
            const strokes = _top.controlState.subjectSettings.strokes
            return !!strokes && strokes.length > 0
        }
        readonly property bool showSubjectOnly: subjectDetected || maskingStrokes
    }

    QtObject {
        id: _private

        // The blur type shown before the current one, whose strength a click carries over.
        property string shownType: ""
        property bool following: false
        // File of the input whose analysis set `subjectDetected`.
        property string analysedPath: ""

        function follow() {
            following = true
            blurTypes.setValue(_state.storedBlurType)
            following = false
        }

        function blurTypeChanged(type) {
            const left = shownType
            shownType = type
            if (type === "")
                return
            // A type chosen by the user takes the strength of the type it replaces; a type that
            // follows the stored state keeps its own stored amount.
            const strengthOf = following || left === "" ? type : left
            const strength = _state.params[SharpenBlur.strengthKey(strengthOf)]
            const change = SharpenBlur.changeTo(type, _state.entry.model, _state.params, _state.autoParams,
                                                typeof strength === "number" ? strength : 0)
            if (change !== null)
                _top.controlState.setParams("Sharpen", change)
        }

        function autoMark(key) {
            if (_state.suggestedBlurType === "" || _state.suggestedBlurType !== _state.blurType)
                return -1
            const value = _state.autoParams[key]
            return typeof value === "number" ? Math.max(1, Math.min(100, Math.round(value * 100))) : -1
        }
    }

    Connections {
        target: _top.controlState
        function onCurrentControlsChanged() { _private.follow() }
    }

    Connections {
        target: _top.imageProcessor
        function onAutoProblemsUpdated(uid, problems) {
            const input = _top.imageProcessor.inputImage
            if (!input || input.uid !== uid)
                return
            _state.subjectDetected = problems.salientRatio > 0
            _private.analysedPath = input.filepath || ""
        }
        // Findings belong to a file: a re-read of the same file keeps them, another file drops them.
        function onInputImageChanged() {
            const input = _top.imageProcessor.inputImage
            if ((input && input.filepath || "") !== _private.analysedPath)
                _state.subjectDetected = false
        }
    }

    Component.onCompleted: _private.follow()
    Component.onDestruction: isSubjectHoveredChanged(false)

    VListSelect {
        id: blurTypes
        objectName: "blurTypes"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        model: [{ text: "Standard", value: "smallblur" }, { text: "Lens Blur", value: "lensblur" },
                { text: "Motion Blur", value: "motionblur" }]
        autoValue: _state.suggestedBlurType === "" ? null : _state.suggestedBlurType
        onCurrentValueChanged: _private.blurTypeChanged(currentValue)
    }

    StrengthSlider {
        objectName: "strength"
        controlState: _top.controlState
        category: "Sharpen"
        key: SharpenBlur.strengthKey(_state.blurType)
        labelText: "Strength"
        autoValue: _private.autoMark(key)
    }

    StrengthSlider {
        objectName: "clarity"
        controlState: _top.controlState
        category: "Sharpen"
        key: SharpenBlur.clarityKey(_state.blurType)
        labelText: "Clarity"
        autoValue: _private.autoMark(key)
        Layout.bottomMargin: _state.showSubjectOnly ? 0 : 10
    }

    RowLayout {
        objectName: "subjectOnlyRow"
        visible: _state.showSubjectOnly
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.topMargin: 5
        Layout.bottomMargin: 10

        Item {
            implicitWidth: 100
            implicitHeight: 16

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                VLabel {
                    type: VLabel.Type.Control
                    text: "Subject Only"
                    color: subjectLabelArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20
                }

                IconImage {
                    source: baseTheme.icon.subject
                    sourceSize: Qt.size(12, 12)
                    color: subjectLabelArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base20
                }
            }

            MouseArea {
                id: subjectLabelArea
                objectName: "subjectOnlyLabel"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                onContainsMouseChanged: _top.isSubjectHoveredChanged(containsMouse)
            }
        }

        Item { Layout.fillWidth: true }

        VSwitch {
            objectName: "subjectOnlySwitch"
            checked: _state.storedMask
            autoValue: _state.autoEntry.enabled === true && typeof _state.autoParams.mask === "boolean"
                       ? _state.autoParams.mask : null
            onClicked: {
                const wanted = checked
                checked = Qt.binding(() => _state.storedMask)
                if (wanted !== _state.storedMask)
                    _top.controlState.setParam("Sharpen", "mask", wanted)
            }
        }
    }
}
