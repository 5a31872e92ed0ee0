import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import pixelorn
import "../preview/crop/CropMath.js" as CropMath
import "../rightPanel/enhancements/UpscaleMath.js" as UpscaleMath

// One row of the export queue: the image's output name, format change, dimensions and sizes, and
// during an export the entry's progress and status.
Rectangle {
    id: _top

    // IN
    required property int index
    required property string modelData
    required property var controlState
    required property var imageExporter
    required property string extension
    required property string outputFolder
    required property string prefix
    required property string suffix
    required property bool shouldOverwriteFiles
    property real fileSize: 0
    property string fileSizeError: ""

    // OUT
    readonly property string exportPath: _state.output.path
    readonly property string exportExtension: _state.output.extension
    readonly property string status: _state.currentExportEntry ? _state.currentExportEntry.status : ""

    signal forcedNonRawToTiff()
    signal estimateFileSize(string path)

    width: ListView.view ? ListView.view.width : implicitWidth
    height: 68
    color: baseTheme.color.base70
    radius: baseTheme.radius

    // The dialog clears the sizes whenever the format changes.
    onExportExtensionChanged: {
        if (extension === "dng" && exportExtension.toLowerCase() === "tiff")
            _top.forcedNonRawToTiff()
    }

    QtObject {
        id: _state

        readonly property string filterNamesForFilename: {
            _private.controlsRevision
            const names = _top.controlState.getFilterNamesForFilename(_top.index)
            return names !== "" ? names : _top.imageExporter.filterPlaceholderForFilename
        }
        readonly property string appendFiltersText: mainSettings.saveAppendFilters ? filterNamesForFilename : ""
        readonly property var output: ExportNaming.outputFor(_top.modelData, _top.extension, _top.outputFolder,
                                                              _top.prefix, _top.suffix, appendFiltersText,
                                                              vIntegrations.isPluginMode, imageUtils.rawFileFormats(),
                                                              (base, rest) => imageUtils.baseFitting(base, rest))
        readonly property var currentExportEntry: {
            const model = _top.imageExporter.exportModel
            return model && _top.index >= 0 && _top.index < model.count ? model.get(_top.index) : undefined
        }
        // During an export the entry's file, once the queue has resolved the filter placeholder in
        // it: numbered when the name asked for was taken.
        readonly property string name: {
            const placeholder = _top.imageExporter.filterPlaceholderForFilename
            const filename = _top.imageExporter.isExporting && currentExportEntry ? String(currentExportEntry.filename) : ""
            return filename !== "" && filename.indexOf(placeholder) < 0 ? ExportNaming.fileNameOf(filename) : output.fittedName
        }
        // The name around the filter placeholder, which is shown apart in grey: [name] or [before, after].
        readonly property var nameParts: name.split(_top.imageExporter.filterPlaceholderForFilename)
        readonly property var imageData: {
            _private.controlsRevision
            return _top.index >= 0 ? _top.controlState.getImageData(_top.index) : ({})
        }
        // The size the export starts from: the crop's when the image has one.
        readonly property size inputSize: imageData.imageSize ? CropMath.croppedSize(imageData.imageSize, imageData.cropRoi)
                                                              : Qt.size(0, 0)
        // The stored output size is the whole image's; a cropped image is scaled by the same factor.
        readonly property size newImageSize: {
            _private.controlsRevision
            const enhance = _top.index >= 0 ? _top.controlState.getControls(_top.index)["Enhance"] : undefined
            const params = enhance && enhance.params ? enhance.params : {}
            if (UpscaleMath.hasCrop(imageData.cropRoi) && params.scale > 0)
                return Qt.size(UpscaleMath.scaledSide(inputSize.width, params.scale),
                               UpscaleMath.scaledSide(inputSize.height, params.scale))
            return Qt.size(params.width || 0, params.height || 0)
        }
        readonly property string formatText: {
            const from = output.originalExtension.toUpperCase()
            const to = output.extension.toUpperCase()
            return from === to ? to : from + " → " + to
        }
        readonly property string dimensionsText: {
            if (_top.index < 0)
                return "0x0"
            let text = inputSize.width + "x" + inputSize.height
            if (newImageSize.width > 0 && newImageSize.height > 0
                    && (newImageSize.width !== inputSize.width || newImageSize.height !== inputSize.height))
                text += " → " + newImageSize.width + "x" + newImageSize.height
            return text
        }
        readonly property string sizeText: _top.index < 0 ? "0B"
                                           : VFormat.formatMemoryString(imageData.fileSize || 0) + " → "
                                             + (_top.status === "Done" ? "" : "~") + VFormat.formatMemoryString(_top.fileSize)
    }

    QtObject {
        id: _private
        property int controlsRevision: 0
    }

    Connections {
        target: _top.controlState
        function onCurrentControlsChanged() { _private.controlsRevision += 1 }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16

        Item {
            Layout.preferredWidth: 60
            Layout.preferredHeight: 48

            Image {
                anchors.centerIn: parent
                source: baseTheme.icon.saveImagePlaceholder
                visible: thumbnail.status !== Image.Ready
            }

            Image {
                id: thumbnail
                anchors.fill: parent
                source: imageUtils.stringToUrl(_top.modelData)
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                autoTransform: true
                sourceSize: Qt.size(120, 96)
                visible: status === Image.Ready
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            // A long name loses its start: the suffix, tags, number and extension stay in sight.
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                VLabel {
                    objectName: "nameLabel"
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    elide: Text.ElideLeft
                    textFormat: Text.PlainText
                    text: _state.nameParts[0]
                }
                VLabel {
                    objectName: "placeholderLabel"
                    visible: _state.nameParts.length > 1
                    textFormat: Text.PlainText
                    color: baseTheme.color.base30
                    text: _top.imageExporter.filterPlaceholderText
                }
                VLabel {
                    objectName: "nameEndLabel"
                    visible: _state.nameParts.length > 1
                    textFormat: Text.PlainText
                    text: _state.nameParts.slice(1).join(_top.imageExporter.filterPlaceholderText)
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                spacing: 16
                visible: _top.exportExtension !== ""

                VLabel {
                    objectName: "formatLabel"
                    textFormat: Text.PlainText
                    font.italic: true
                    color: baseTheme.color.base30
                    text: _state.formatText
                }
                VLabel {
                    objectName: "dimensionsLabel"
                    textFormat: Text.PlainText
                    font.italic: true
                    color: baseTheme.color.base30
                    visible: !vIntegrations.isPluginMode || vIntegrations.resizingSupported
                    text: _state.dimensionsText
                }
                VLabel {
                    objectName: "sizeLabel"
                    textFormat: Text.PlainText
                    font.italic: true
                    color: baseTheme.color.base30
                    visible: _top.fileSize > 0
                    text: _state.sizeText
                }
                VLabel {
                    objectName: "overwriteWarning"
                    textFormat: Text.PlainText
                    font.italic: true
                    color: baseTheme.color.alert70
                    visible: _top.imageExporter.status === ImageExporter.Status.NotStarted && _top.shouldOverwriteFiles
                             && _top.exportPath.toLowerCase() === _top.modelData.toLowerCase()
                    text: "Will overwrite original file"
                }
                Item { Layout.fillWidth: true }
            }
        }

        Rectangle {
            objectName: "progressBar"
            visible: _top.status === "Processing"
            Layout.preferredWidth: 100
            Layout.preferredHeight: 10
            color: baseTheme.color.base90
            radius: 4

            Rectangle {
                readonly property real fraction: Math.max(0, Math.min(100, _top.imageExporter.procProgress)) / 100
                height: parent.height
                width: fraction === 0 ? 0 : Math.max(height, parent.width * fraction)
                radius: 4
                color: baseTheme.color.primary50
            }
        }

        VBusyIndicator {
            running: _top.status === "Saving"
            visible: running
        }

        VLabel {
            objectName: "statusLabel"
            visible: _top.imageExporter.isExporting
            textFormat: Text.PlainText
            font.italic: true
            color: baseTheme.color.base30
            text: _top.status
        }

        Image {
            objectName: "folderButton"
            visible: _top.imageExporter.isExporting && _top.status === "Done"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            source: baseTheme.icon.viewInFolder
            opacity: folderArea.containsMouse ? 1 : 0.7

            MouseArea {
                id: folderArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: osUtils.showFileInGraphicalShell(_state.currentExportEntry.filename)
            }
        }
    }
}
