import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn
import "UpscaleMath.js" as UpscaleMath

// The scaling box: input size, output size fixed by scale, width or height within the limits,
// shortcut scales, the estimated output file size and the crop button.
Item {
    id: _top

    // IN
    required property var controlState
    required property real originalFileSize
    required property bool loading
    required property var currentImage
    property var controls: ({})
    property real fileSize: 0
    property string fileSizeError: ""

    // OUT
    readonly property real maxScale: _state.limits.maxScale
    readonly property real minScale: _state.limits.minScale
    readonly property real scale: _private.scale
    readonly property int fixedWidth: _private.fixedWidth
    readonly property int fixedHeight: _private.fixedHeight
    readonly property string mode: _private.mode

    signal update(var params)
    signal cropClicked()

    implicitHeight: column.implicitHeight
    implicitWidth: 280

    onControlsChanged: Qt.callLater(_private.refresh)

    function setScale(s) {
        _private.apply(UpscaleMath.byScale(s, _state.imageWidth, _state.imageHeight), "Set scale:")
    }

    function setWidth(w) {
        _private.apply(UpscaleMath.byWidth(w, _private.current(), _state.imageWidth, _state.imageHeight), "Set width:")
    }

    function setHeight(h) {
        _private.apply(UpscaleMath.byHeight(h, _private.current(), _state.imageWidth, _state.imageHeight), "Set height:")
    }

    QtObject {
        id: _state

        readonly property size imageSize: _top.controlState.currentIndex < 0 || _top.controlState.currentImage === ""
                                          ? Qt.size(-1, -1) : imageUtils.imageSize(_top.currentImage)
        readonly property int imageWidth: imageSize.width
        readonly property int imageHeight: imageSize.height
        readonly property var limits: UpscaleMath.limits(imageWidth, imageHeight)
        readonly property bool resizingSupported: !vIntegrations.isPluginMode || vIntegrations.resizingSupported
        readonly property bool editable: _top.enabled && resizingSupported
        readonly property bool hasCrop: UpscaleMath.hasCrop(_top.controlState.currentImageData.cropRoi)
        readonly property string pluginName: vIntegrations.pluginDisplayName !== "" ? vIntegrations.pluginDisplayName : "this"
        readonly property bool showError: _top.fileSizeError !== "" && resizingSupported
        readonly property bool showNoResizing: !resizingSupported
    }

    QtObject {
        id: _private

        property real scale: 0
        property int fixedWidth: 0
        property int fixedHeight: 0
        property string mode: ""

        function current() {
            return { scale: scale, width: fixedWidth, height: fixedHeight, mode: mode }
        }

        function store(size) {
            scale = size.scale
            fixedWidth = Math.trunc(size.width)
            fixedHeight = Math.trunc(size.height)
            mode = size.mode
        }

        // A size that is not a number keeps the one there is.
        function apply(size, logText) {
            if (!UpscaleMath.isFiniteSize(size))
                return
            store(size)
            console.log(logText, scale, fixedWidth, fixedHeight)
            emitUpdate(true)
        }

        // Nothing is shown, and nothing stored, before the first limits arrive.
        function refresh() {
            const c = _top.controls || {}
            if (typeof c.scale !== "number")
                return
            store({ scale: c.scale, width: c.width, height: c.height, mode: c.mode })
            emitUpdate(false)
        }

        function emitUpdate(updated) {
            if (typeof globalFocus !== "undefined")
                globalFocus.forceActiveFocus()
            _top.update(UpscaleMath.params(current(), updated))
        }

        function buttonBorder(buttonScale) {
            if (!_top.enabled || !_state.resizingSupported)
                return baseTheme.color.base70
            return mode === "scale" && scale === buttonScale ? baseTheme.color.primary50 : baseTheme.color.base50
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 12

        RowLayout {
            Layout.fillWidth: true

            VLabel {
                type: VLabel.Type.RightPanelHeader
                text: "INPUT"
            }

            VLabel {
                objectName: "originalSize"
                type: VLabel.Type.Control
                color: baseTheme.color.base30
                elide: Text.ElideLeft
                Layout.fillWidth: true
                text: "| ORIGINAL - " + (_top.loading ? "" : "~" + VFormat.formatMemoryString(_top.originalFileSize))
            }

            VButton {
                id: cropButton
                objectName: "cropButton"
                buttonStyle: VButton.Style.Secondary
                buttonHeight: 20
                buttonWidth: _state.hasCrop ? 70 : 50
                text: _state.hasCrop ? "Edit Crop" : "Crop"
                font.pointSize: baseTheme.pointSize(10)
                icon.source: baseTheme.icon.crop
                icon.width: 10
                icon.height: 10
                icon.color: enabled ? baseTheme.color.base10 : baseTheme.color.base30
                enabled: _state.resizingSupported
                onClicked: _top.cropClicked()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            VScaleTextField {
                objectName: "inputWidth"
                type: VScaleTextField.Type.Width
                value: _state.imageWidth
                enabled: false
                Layout.fillWidth: true
                Layout.preferredHeight: 30
            }

            VScaleTextField {
                objectName: "inputHeight"
                type: VScaleTextField.Type.Height
                value: _state.imageHeight
                enabled: false
                Layout.fillWidth: true
                Layout.preferredHeight: 30
            }
        }

        RowLayout {
            Layout.fillWidth: true

            VLabel {
                type: VLabel.Type.RightPanelHeader
                text: "OUTPUT"
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: baseTheme.color.base50

                Rectangle {
                    x: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 5
                    color: baseTheme.color.base50
                }
            }

            VLabel {
                objectName: "outputSize"
                type: VLabel.Type.Control
                color: baseTheme.color.base30
                elide: Text.ElideLeft
                text: _top.loading ? "" : "~" + VFormat.formatMemoryString(_top.fileSize)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            VScaleTextField {
                objectName: "scaleField"
                type: VScaleTextField.Type.Scale
                // Halves round up to the one decimal shown.
                value: Math.round(_private.scale * 10) / 10
                minValue: _top.minScale
                maxValue: _top.maxScale
                enabled: _state.editable
                Layout.preferredWidth: 80
                Layout.preferredHeight: 30
                onEditingFinished: scale => _top.setScale(scale)
            }

            Rectangle {
                Layout.preferredWidth: 1
                Layout.preferredHeight: 12
                color: baseTheme.color.base50
            }

            Repeater {
                model: [
                    { text: "1x", scale: 1, needsResizing: false, shown: true },
                    { text: "2x", scale: 2, needsResizing: true, shown: _top.maxScale > 2 },
                    { text: "4x", scale: 4, needsResizing: true, shown: _top.maxScale > 4 },
                    { text: "Max", scale: _top.maxScale, needsResizing: true, shown: true },
                ]

                VButton {
                    required property var modelData
                    objectName: "scaleButton" + modelData.text
                    text: modelData.text
                    visible: modelData.shown
                    buttonStyle: VButton.Style.Secondary
                    buttonHeight: 30
                    // Four share the row: their short texts need little room beside them.
                    horizontalPadding: 2
                    Layout.fillWidth: true
                    enabled: _top.enabled && (!modelData.needsResizing || _state.resizingSupported)
                    background: Rectangle {
                        objectName: "face"
                        radius: 4
                        color: !_top.enabled ? baseTheme.color.base70
                             : parent.hovered && _state.resizingSupported ? baseTheme.color.base50 : baseTheme.color.base60
                        border.width: 1
                        border.color: _private.buttonBorder(modelData.scale)
                    }
                    onClicked: _top.setScale(modelData.scale)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            VScaleTextField {
                objectName: "widthField"
                type: VScaleTextField.Type.Width
                value: _private.fixedWidth
                minValue: _state.limits.minWidth
                maxValue: _state.limits.maxWidth
                enabled: _state.editable
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                onEditingFinished: width => {
                    if (width !== _private.fixedWidth)
                        _top.setWidth(width)
                }
            }

            IconImage {
                source: baseTheme.icon.link
                sourceSize: Qt.size(10, 13)
                color: baseTheme.color.base30
            }

            VScaleTextField {
                objectName: "heightField"
                type: VScaleTextField.Type.Height
                value: _private.fixedHeight
                minValue: _state.limits.minHeight
                maxValue: _state.limits.maxHeight
                enabled: _state.editable
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                onEditingFinished: height => {
                    if (height !== _private.fixedHeight)
                        _top.setHeight(height)
                }
            }
        }

        Rectangle {
            visible: _state.showError || _state.showNoResizing
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: baseTheme.color.base50
        }

        VLabel {
            objectName: "fileSizeError"
            visible: _state.showError
            text: _top.fileSizeError
            color: baseTheme.color.alert70
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        VLabel {
            objectName: "noResizingMessage"
            visible: _state.showNoResizing
            text: "Resizing is not supported in " + _state.pluginName + " plugin"
            color: baseTheme.color.base30
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    VTooltip {
        objectName: "noResizingTooltip"
        visible: _state.showNoResizing && cropButton.hovered
        text: "Resizing the image is not supported from " + vIntegrations.pluginDisplayName
        anchors.top: parent.top
        anchors.right: parent.left
        anchors.rightMargin: 30
    }
}
