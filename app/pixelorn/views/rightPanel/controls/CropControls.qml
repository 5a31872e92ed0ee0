import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import pixelorn

import "../../preview/crop/CropMath.js" as CropMath

// The crop tool's ratio choice: the image's own ratio, a free one or a fixed print or screen
// ratio; lock, swap and typed ratio numbers. The ratio is stored per image in the settings model.
Rectangle {
    id: _top

    // IN
    required property var controlState
    required property var currentImage
    required property var currentSource
    // OUT
    readonly property size currentCropRatio: _state.currentCropRatio

    signal resetCrop()

    color: baseTheme.color.base60
    radius: 4
    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        readonly property size imageSize: imageUtils.fullImageSize(_top.currentImage)
        readonly property size originalRatio: CropMath.originalRatio(imageSize)
        readonly property size currentCropRatio: {
            const data = _top.controlState.currentImageData
            return data && data.cropRatio !== undefined ? data.cropRatio : Qt.size(0, 0)
        }
        readonly property bool isLocked: CropMath.isLocked(currentCropRatio)
        readonly property var entries: CropMath.ratioEntries(originalRatio)
        // The list's own entries never change, so another image size keeps the selected entry.
        readonly property var listEntries: CropMath.ratioEntries(Qt.size(0, 0))
        readonly property bool isCustom: ratioList.currentIndex >= 0 && entries[ratioList.currentIndex].value === "Custom"
        property bool sourceImageChanged: false
    }

    QtObject {
        id: _private

        function store(ratio) {
            _top.controlState.setCropRatio(ratio)
        }

        function resetAspectRatio() {
            const ratio = CropMath.ratioForEntry(_state.entries[ratioList.currentIndex], _state.currentCropRatio)
            if (ratio !== undefined)
                store(ratio)
        }

        function showRatio() {
            const ratio = _state.currentCropRatio
            if (CropMath.sameSize(ratio, Qt.size(0, 0))) {
                ratioList.currentIndex = 0
                store(_state.originalRatio)
                return
            }
            ratioList.currentIndex = CropMath.entryIndexFor(_state.entries, ratio)
        }

        function flip() {
            store(CropMath.flipped(_state.currentCropRatio))
        }

        function typed(side, number) {
            store(CropMath.typedRatio(_state.currentCropRatio, side, number))
        }
    }

    Connections {
        target: _state
        function onCurrentCropRatioChanged() { _private.showRatio() }
        function onOriginalRatioChanged() {
            if (ratioList.currentIndex === 0)
                _private.store(_state.originalRatio)
            else
                _private.showRatio()
        }
    }

    onCurrentSourceChanged: _state.sourceImageChanged = true
    onCurrentImageChanged: {
        if (!_state.sourceImageChanged)
            return
        _state.sourceImageChanged = false
        _private.resetAspectRatio()
    }
    Component.onCompleted: _private.showRatio()

    Action {
        objectName: "swapAction"
        shortcut: "x"
        enabled: _top.visible
        onTriggered: _private.flip()
    }

    ColumnLayout {
        id: column

        anchors { left: parent.left; right: parent.right; leftMargin: 10; rightMargin: 10 }
        spacing: 10

        Item { Layout.preferredHeight: 2 }

        RowLayout {
            Layout.fillWidth: true

            VLabel {
                type: VLabel.Type.Control
                text: "ASPECT RATIO"
            }
            Item { Layout.fillWidth: true }
            VButton {
                objectName: "resetButton"
                buttonStyle: VButton.Style.Secondary
                buttonWidth: 60
                buttonHeight: 20
                font.pointSize: baseTheme.pointSize(10)
                text: "Reset"
                onClicked: {
                    _private.store(_state.originalRatio)
                    _top.resetCrop()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            VComboBox {
                id: ratioList

                objectName: "ratioList"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                model: _state.listEntries
                onActivated: index => {
                    console.log("Crop aspect selected:", _state.entries[index].value)
                    _private.resetAspectRatio()
                    if (_state.isCustom)
                        widthField.selectAll()
                }
            }
            VButton {
                objectName: "lockButton"
                buttonStyle: VButton.Style.Secondary
                buttonWidth: 30
                buttonHeight: 30
                icon.source: _state.isLocked ? baseTheme.icon.lock : baseTheme.icon.unlock
                icon.width: 14
                icon.height: 14
                icon.color: baseTheme.color.base10
                onClicked: _private.store(_state.isLocked ? CropMath.unlocked(_state.currentCropRatio)
                                                          : CropMath.locked(_state.currentCropRatio))
            }
        }

        RowLayout {
            Layout.fillWidth: true

            VScaleTextField {
                id: widthField

                objectName: "widthField"
                type: VScaleTextField.Type.Width
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                value: _state.currentCropRatio.width
                units: ""
                decimals: 3
                onEditingFinished: number => _private.typed("width", number)
            }
            VButton {
                objectName: "swapButton"
                buttonStyle: VButton.Style.Secondary
                buttonWidth: 30
                buttonHeight: 30
                icon.source: baseTheme.icon.swap
                icon.width: 14
                icon.height: 14
                icon.color: baseTheme.color.base10
                onClicked: _private.flip()
            }
            VScaleTextField {
                id: heightField

                objectName: "heightField"
                type: VScaleTextField.Type.Height
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                value: _state.currentCropRatio.height
                units: ""
                decimals: 3
                onEditingFinished: number => _private.typed("height", number)
            }
        }

        Item { Layout.preferredHeight: 2 }
    }
}
