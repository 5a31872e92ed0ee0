import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import ListSettings
import pixelorn

// The export dialog's settings column: output name pattern, location, format and its options.
// Initial values come from the settings; Save writes them back (rememberExportSettings).
ColumnLayout {
    id: _top

    // IN
    required property var controlState
    required property var imageExporter
    property bool showForcedTiffWarning: false

    // OUT
    readonly property bool saveSettingsEnabled: imageExporter.status === ImageExporter.Status.NotStarted
    readonly property string filenamePrefix: prefixField.text
    readonly property string filenameSuffix: suffixField.text
    readonly property string currentOutputPath: locationBox.currentValue === undefined || locationBox.currentValue === "browse"
                                                ? "preserve" : locationBox.currentValue
    readonly property string currentImageFormat: vIntegrations.isPluginMode ? "preserve" : formatBox.currentValue || "preserve"
    readonly property real jpegQuality: jpegSlider.value
    readonly property real pngCompression: pngSlider.value
    readonly property string pngBitDepth: pngDepthBox.currentValue || "16"
    readonly property string tiffCompression: tiffCompressionBox.currentValue || "zip"
    readonly property string tiffBitDepth: tiffDepthBox.currentValue || "16"
    readonly property bool imageListContainsRawFile: {
        const raw = imageUtils.rawFileFormats()
        return controlState.loadedImages.some(path => raw.indexOf(imageUtils.getExtension(path).toLowerCase()) >= 0)
    }
    readonly property bool shouldOverwriteFiles: overwriteRow.visible && overwriteSwitch.checked
    readonly property int lastSelectedFolderIndex: _private.lastSelectedFolderIndex
    default property alias buttons: buttonRow.data

    signal optionsChanged()
    signal formatSelectionChanged()

    function getOiioOptions(extension) {
        return ExportNaming.writerOptions(extension, {
            format: currentImageFormat, jpegQuality: jpegQuality, pngCompression: pngCompression,
            pngBitDepth: pngBitDepth, tiffCompression: tiffCompression, tiffBitDepth: tiffBitDepth })
    }

    function rememberExportSettings() {
        mainSettings.savePrefix = filenamePrefix
        mainSettings.saveSuffix = filenameSuffix
        mainSettings.saveAllowOverwrite = shouldOverwriteFiles
        mainSettings.saveImageFormat = currentImageFormat
        mainSettings.saveFolderValue = currentOutputPath
        mainSettings.saveJpegQuality = jpegQuality >= 50 ? jpegQuality : 95
        mainSettings.savePngCompression = pngCompression
        mainSettings.savePngBitDepth = pngBitDepth
        mainSettings.saveTiffCompression = tiffCompression
        mainSettings.saveTiffBitDepth = tiffBitDepth
    }

    // A folder chosen in the folder dialog becomes the selected location.
    function addFolder(folderUrl) {
        const path = imageUtils.urlToString(folderUrl)
        const list = ExportNaming.withBrowsedFolder(_private.folderList, path)
        if (mainSettings.saveFolderValue === path)
            mainSettings.saveFolderValue = ""
        folderStore.write("outputFolderList", list)
        _private.folderList = list
        mainSettings.saveFolderValue = path
        locationBox.currentIndex = locationBox.indexOfValue(path)
        _private.lastSelectedFolderIndex = locationBox.currentIndex
    }

    Layout.preferredWidth: 390
    Layout.fillHeight: true
    Layout.alignment: Qt.AlignTop
    Layout.margins: 20
    spacing: 20

    onCurrentImageFormatChanged: { optionsChanged(); formatSelectionChanged() }
    onJpegQualityChanged: optionsChanged()
    onPngCompressionChanged: optionsChanged()
    onPngBitDepthChanged: optionsChanged()
    onTiffCompressionChanged: optionsChanged()
    onTiffBitDepthChanged: optionsChanged()

    ListSettings { id: folderStore }

    QtObject {
        id: _private

        property int lastSelectedFolderIndex: 0
        property var folderList: ExportNaming.existingFolders(
            folderStore.read("outputFolderList", ExportNaming.defaultFolderList), path => osUtils.fileExists(path))
        readonly property var formats: [
            { "text": "Preserve Input Format", "value": "preserve" }, { "text": "JPEG", "value": "jpeg" },
            { "text": "PNG", "value": "png" }, { "text": "TIFF", "value": "tiff" }, { "text": "DNG", "value": "dng" }]
        readonly property var tiffCompressions: [
            { "text": "ZIP", "value": "zip" }, { "text": "LZW", "value": "lzw" }, { "text": "None", "value": "none" }]
        // 16-bit TIFF goes with ZIP compression: with LZW both depth lists offer 8-bit only.
        readonly property var bitDepths: tiffCompressionBox.currentText === "LZW"
                                         ? [{ "text": "8-bit", "value": "8" }]
                                         : [{ "text": "16-bit", "value": "16" }, { "text": "8-bit", "value": "8" }]

        function select(box, value) {
            const index = box.indexOfValue(value)
            box.currentIndex = index >= 0 ? index : 0
        }
    }

    Component.onCompleted: {
        _private.select(locationBox, ExportNaming.usableFolderValue(mainSettings.saveFolderValue,
                                                                    path => osUtils.fileExists(path)))
        _private.lastSelectedFolderIndex = locationBox.currentIndex
        _private.select(formatBox, mainSettings.saveImageFormat)
        _private.select(tiffCompressionBox, mainSettings.saveTiffCompression)
        _private.select(pngDepthBox, mainSettings.savePngBitDepth)
        _private.select(tiffDepthBox, mainSettings.saveTiffBitDepth)
    }

    component Caption: VLabel {
        Layout.preferredWidth: 64
        horizontalAlignment: Text.AlignRight
        enabled: _top.saveSettingsEnabled
    }

    component Group: Rectangle {
        id: group
        required property string title
        default property alias rows: groupColumn.data
        Layout.fillWidth: true
        implicitHeight: groupColumn.implicitHeight + 2 * 16
        color: baseTheme.color.base80

        ColumnLayout {
            id: groupColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            VLabel {
                Layout.bottomMargin: 8
                font.bold: true
                color: baseTheme.color.base30
                text: group.title
            }
        }
    }

    VLabel {
        text: "Export Settings"
        font.pointSize: baseTheme.pointSize(16)
        font.bold: true
        enabled: _top.saveSettingsEnabled
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 20

            Group {
                title: "FILENAME"

                RowLayout {
                    spacing: 8
                    Caption { text: "Prefix:" }
                    VTextField {
                        id: prefixField
                        objectName: "prefixField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        placeholderText: "Prefix-"
                        validator: FileNameValidator { isMac: appContext.isMac }
                        text: mainSettings.savePrefix
                    }
                }

                RowLayout {
                    spacing: 8
                    Caption { text: "Suffix:" }
                    VTextField {
                        id: suffixField
                        objectName: "suffixField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        placeholderText: "-suffix"
                        validator: FileNameValidator { isMac: appContext.isMac }
                        text: mainSettings.saveSuffix
                    }
                }

                RowLayout {
                    spacing: 8
                    VSwitch {
                        id: appendFiltersSwitch
                        objectName: "appendFiltersSwitch"
                        Layout.preferredWidth: 64
                        rightPadding: 0
                        alignment: VSwitch.Align.Right
                        enabled: _top.saveSettingsEnabled
                        checked: mainSettings.saveAppendFilters
                        onToggled: mainSettings.saveAppendFilters = checked
                    }
                    VLabel {
                        Layout.fillWidth: true
                        enabled: _top.saveSettingsEnabled
                        text: "Add applied filters to filename"
                    }
                }

                RowLayout {
                    id: overwriteRow
                    objectName: "overwriteRow"
                    spacing: 8
                    visible: prefixField.text === "" && suffixField.text === "" && !appendFiltersSwitch.checked
                    VAlertSwitch {
                        id: overwriteSwitch
                        objectName: "overwriteSwitch"
                        Layout.preferredWidth: 64
                        rightPadding: 0
                        enabled: _top.saveSettingsEnabled
                        checked: mainSettings.saveAllowOverwrite
                    }
                    VLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        enabled: _top.saveSettingsEnabled
                        text: "Allow overwriting?"
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: overwriteRow.visible
                    Layout.topMargin: -8
                    Item { Layout.preferredWidth: 64 }
                    VLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: _top.shouldOverwriteFiles && enabled ? baseTheme.color.alert70 : baseTheme.color.base30
                        enabled: _top.saveSettingsEnabled
                        text: _top.shouldOverwriteFiles
                              ? "YES. When file location and extension are the same, your original files will be overwritten. This cannot be reversed."
                              : "NO. When file location and extension are the same, new filenames will add a number instead of overwriting your original."
                    }
                }
            }

            Group {
                title: "SAVE TO"

                RowLayout {
                    spacing: 8
                    Caption { text: "Location:" }
                    VComboBox {
                        id: locationBox
                        objectName: "locationBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        icon: baseTheme.icon.viewInFolder
                        model: _private.folderList
                        onActivated: index => {
                            if (currentValue === "browse")
                                folderDialogLoader.active = true
                            else
                                _private.lastSelectedFolderIndex = index
                        }
                    }
                }
            }

            Group {
                title: "FORMAT"

                RowLayout {
                    spacing: 8
                    Caption { text: "Format:" }
                    VComboBox {
                        id: formatBox
                        objectName: "formatBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        model: _private.formats
                    }
                }

                VLabel {
                    objectName: "forcedTiffWarning"
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? 30 : 0
                    visible: _top.showForcedTiffWarning
                    wrapMode: Text.WordWrap
                    color: baseTheme.color.alert50
                    text: "DNG output is only supported from RAW files.\nAny non-RAW files will be saved as TIFF instead."
                }

                RowLayout {
                    objectName: "rawNote"
                    spacing: 8
                    visible: formatBox.currentIndex === 0 && _top.imageListContainsRawFile
                    Item { Layout.preferredWidth: 64 }
                    VLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: baseTheme.color.base30
                        text: "Your raw files will be converted to 16-bit DNG."
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: formatBox.currentText === "JPEG"
                    Caption { text: "Quality:" }
                    VSlider {
                        id: jpegSlider
                        objectName: "jpegSlider"
                        Layout.fillWidth: true
                        enabled: _top.saveSettingsEnabled
                        from: 1
                        to: 100
                        defaultValue: mainSettings.saveJpegQuality
                        value: mainSettings.saveJpegQuality
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: formatBox.currentText === "PNG"
                    Caption { text: "Compress:" }
                    VSlider {
                        id: pngSlider
                        objectName: "pngSlider"
                        Layout.fillWidth: true
                        enabled: _top.saveSettingsEnabled
                        from: 0
                        to: 9
                        defaultValue: mainSettings.savePngCompression
                        value: mainSettings.savePngCompression
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: formatBox.currentText === "PNG"
                    Caption { text: "Bit depth:" }
                    VComboBox {
                        id: pngDepthBox
                        objectName: "pngDepthBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        model: _private.bitDepths
                        onModelChanged: if (currentIndex < 0 || currentIndex >= count) currentIndex = 0
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: formatBox.currentText === "TIFF"
                    Caption { text: "Compress:" }
                    VComboBox {
                        id: tiffCompressionBox
                        objectName: "tiffCompressionBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        model: _private.tiffCompressions
                    }
                }

                RowLayout {
                    spacing: 8
                    visible: formatBox.currentText === "TIFF"
                    Caption { text: "Bit depth:" }
                    VComboBox {
                        id: tiffDepthBox
                        objectName: "tiffDepthBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        enabled: _top.saveSettingsEnabled
                        model: _private.bitDepths
                        onModelChanged: if (currentIndex < 0 || currentIndex >= count) currentIndex = 0
                    }
                }
            }
        }
    }

    RowLayout {
        id: buttonRow
        Layout.fillWidth: true
        spacing: 8
    }

    // The folder choice: Qt's own dialog, made only when asked for.
    Loader {
        id: folderDialogLoader
        active: false
        sourceComponent: FolderDialog {
            title: "Select Location"
            acceptLabel: "Select Location"
            currentFolder: StandardPaths.writableLocation(StandardPaths.DesktopLocation)
            options: FolderDialog.DontUseNativeDialog
            onAccepted: {
                _top.addFolder(selectedFolder)
                folderDialogLoader.active = false
            }
            onRejected: {
                locationBox.currentIndex = _private.lastSelectedFolderIndex
                folderDialogLoader.active = false
            }
        }
        onLoaded: item.open()
    }
}
