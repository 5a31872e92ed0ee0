import QtQuick
import QtQuick.Layouts
import pixelorn

// The subject brush: AI or basic brush, adding or subtracting, the brush size and the redo history
// of mask strokes. The settings live in the preview's mask controller, the strokes in the current
// image's subject settings.
Rectangle {
    id: _top

    // IN
    required property var controlState
    required property var maskController
    required property var currentImage

    // OUT
    readonly property var strokesHistory: _private.strokesHistory
    readonly property bool generatingSuperpixels: _private.generatingSuperpixel
    readonly property bool previewBrushSize: basicSizeHover.containsMouse

    signal procSuperpixels()

    function undo() {
        const strokes = _private.currentStrokes()
        if (strokes.length === 0)
            return
        _private.strokesHistory = _private.strokesHistory.concat([strokes.pop()])
        controlState.setSubjectSettings({ strokes: strokes })
    }

    function redo() {
        if (_private.strokesHistory.length === 0)
            return
        const history = _private.strokesHistory.slice()
        const strokes = _private.currentStrokes()
        strokes.push(history.pop())
        _private.strokesHistory = history
        controlState.setSubjectSettings({ strokes: strokes })
    }

    function toggleMode() {
        const mode = maskController.mode
        maskController.mode = BrushSizes.modeFor(BrushSizes.isBasic(mode), !BrushSizes.isAdding(mode))
    }

    function toggleAIBrush() {
        const mode = maskController.mode
        const adding = BrushSizes.isAdding(mode)
        if (!BrushSizes.isBasic(mode)) {
            maskController.mode = BrushSizes.modeFor(true, adding)
            return
        }
        _private.generatingSuperpixel = true
        maskController.mode = BrushSizes.modeFor(false, adding)
        _top.procSuperpixels()
    }

    function decreaseBrush() {
        _private.stepBrush(false)
    }

    function increaseBrush() {
        _private.stepBrush(true)
    }

    color: baseTheme.color.base60
    radius: baseTheme.radius
    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        readonly property size imageSize: _top.controlState.currentIndex < 0 || _top.controlState.currentImage === ""
                                          ? Qt.size(-1, -1) : imageUtils.imageSize(_top.currentImage)
        readonly property real longestEdge: BrushSizes.longestEdge(imageSize)
        readonly property bool aiBrush: !BrushSizes.isBasic(_top.maskController.mode)

        // Not on imageSize: its handler would still read the previous image's longest edge.
        onLongestEdgeChanged: _private.updateBasicBrushSizeTextField()
    }

    QtObject {
        id: _private

        property bool generatingSuperpixel: true
        property var strokesHistory: []
        property real brushSize: _top.maskController.brushSize > 0 ? _top.maskController.brushSize
                                                                   : BrushSizes.defaultAiSize
        property real basicBrushSize: _top.maskController.basicBrushSize > 0 ? _top.maskController.basicBrushSize
                                                                              : BrushSizes.defaultBasicSize

        function currentStrokes() {
            const strokes = _top.controlState.subjectSettings.strokes
            return Array.isArray(strokes) ? strokes.slice() : []
        }

        function stepBrush(increase) {
            if (_state.aiBrush)
                brushSize = BrushSizes.steppedAiSize(brushSize, increase)
            else
                basicBrushSize = BrushSizes.steppedBasicSize(basicBrushSize, _state.longestEdge, increase)
        }

        function updateBasicBrushSizeTextField() {
            const diameter = BrushSizes.brushToPixelSize(basicBrushSize, _state.longestEdge)
            if (diameter > 0)
                pixelBox.value = Math.round(diameter)
        }

        onBrushSizeChanged: {
            _top.maskController.brushSize = brushSize
            if (_state.aiBrush) {
                generatingSuperpixel = true
                _top.procSuperpixels()
            }
            aiSizeList.setValue(String(brushSize))
        }

        onBasicBrushSizeChanged: {
            _top.maskController.basicBrushSize = basicBrushSize
            sizeSlider.defaultValue = basicBrushSize
            sizeSlider.value = basicBrushSize
            updateBasicBrushSizeTextField()
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentImageChanged() {
            _top.maskController.cancelStroke()
            _private.strokesHistory = []
            _private.brushSize = BrushSizes.defaultAiSize
            _private.basicBrushSize = BrushSizes.defaultBasicSize
        }
    }

    Connections {
        target: _top.maskController

        function onSuperpixelsChanged() {
            _private.generatingSuperpixel = false
        }

        function onModeChanged() {
            const mode = _top.maskController.mode
            modeToggle.setValue(BrushSizes.isAdding(mode) ? 0 : 1)
            if (aiSwitch.checked !== _state.aiBrush)
                aiSwitch.checked = _state.aiBrush
            mainSettings.aiBrush = aiSwitch.checked
        }
    }

    Component.onCompleted: {
        if (mainSettings.aiBrush !== _state.aiBrush)
            maskController.mode = BrushSizes.modeFor(!mainSettings.aiBrush, BrushSizes.isAdding(maskController.mode))
        modeToggle.setValue(BrushSizes.isAdding(maskController.mode) ? 0 : 1)
        aiSizeList.setValue(String(_private.brushSize))
        sizeSlider.defaultValue = _private.basicBrushSize
        sizeSlider.value = _private.basicBrushSize
        _private.updateBasicBrushSizeTextField()
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        spacing: 10

        Item { Layout.preferredHeight: 2 }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: -5
            Layout.topMargin: -5
            Layout.bottomMargin: -5

            VLabel {
                type: VLabel.Type.Control
                text: "AI Brush"
            }

            Item { Layout.fillWidth: true }

            VSwitch {
                id: aiSwitch
                objectName: "aiBrushSwitch"
                checked: _state.aiBrush
                onClicked: {
                    checked = Qt.binding(() => _state.aiBrush)
                    _top.toggleAIBrush()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: baseTheme.color.base50
        }

        VToggleButton {
            id: modeToggle
            objectName: "modeToggle"
            Layout.fillWidth: true
            Layout.bottomMargin: 5
            leftText: "Add"
            rightText: "Subtract"
            leftIcon: baseTheme.icon.brushAdd
            rightIcon: baseTheme.icon.brushSub
            enabled: !_private.generatingSuperpixel
            onClicked: {
                const adding = value === 0
                _top.maskController.mode = BrushSizes.modeFor(BrushSizes.isBasic(_top.maskController.mode), adding)
            }
        }

        VListSelect {
            id: aiSizeList
            objectName: "aiSizeList"
            Layout.fillWidth: true
            model: BrushSizes.aiSizes
            enabled: !_private.generatingSuperpixel
            processing: _private.generatingSuperpixel
            visible: _state.aiBrush
            onCurrentValueChanged: {
                const size = Number(currentValue)
                if (currentValue !== "" && !isNaN(size))
                    _private.brushSize = size
            }
        }

        Item {
            objectName: "basicSizeRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.rightMargin: -5
            visible: !aiSizeList.visible

            VSlider {
                id: sizeSlider
                objectName: "sizeSlider"
                anchors.left: parent.left
                anchors.right: pixelBox.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                showTextBox: false
                labelText: "Size"
                from: BrushSizes.minSize
                to: BrushSizes.maxSize
                decimal: 1
                onValueChanged: _private.basicBrushSize = value
            }

            VLabelledTextField {
                id: pixelBox
                objectName: "pixelBox"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 72
                height: 28
                units: "PX"
                value: 1
                minValue: 1
                maxValue: Math.max(1, Math.floor(_state.longestEdge / 4))
                onEditingFinished: diameter => {
                    const size = BrushSizes.pixelToBrushSize(diameter, _state.longestEdge)
                    if (size > 0)
                        _private.basicBrushSize = size
                }
                onIncrement: _top.increaseBrush()
                onDecrement: _top.decreaseBrush()
            }

            MouseArea {
                id: basicSizeHover
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                propagateComposedEvents: true
            }
        }

        Item { Layout.preferredHeight: 2 }
    }
}
