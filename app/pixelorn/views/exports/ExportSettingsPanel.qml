import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import pixelorn

// The export dialog's settings column: output name pattern, location, format and its options,
// each control showing and changing its value in `settings`.
ColumnLayout {
    id: _top

    // IN
    required property var controlState
    required property var imageExporter
    // The values the controls show and change.
    required property QtObject settings
    property bool showForcedTiffWarning: false

    // OUT
    readonly property bool saveSettingsEnabled: imageExporter.status === ImageExporter.Status.NotStarted
    readonly property bool imageListContainsRawFile: {
        const raw = imageUtils.rawFileFormats()
        return controlState.loadedImages.some(path => raw.indexOf(imageUtils.getExtension(path).toLowerCase()) >= 0)
    }
    readonly property bool shouldOverwriteFiles: settings.shouldOverwriteFiles
    readonly property int lastSelectedFolderIndex: _private.lastSelectedFolderIndex
    default property alias buttons: buttonRow.data

    // A folder chosen in the folder dialog becomes the selected location.
    function addFolder(folderUrl) {
        const path = imageUtils.urlToString(folderUrl)
        settings.addFolder(path)
        locationBox.currentIndex = locationBox.indexOfValue(path)
        _private.lastSelectedFolderIndex = locationBox.currentIndex
    }

    Layout.preferredWidth: 390
    Layout.fillHeight: true
    Layout.alignment: Qt.AlignTop
    Layout.margins: 20
    spacing: 20

    QtObject {
        id: _private

        property int lastSelectedFolderIndex: 0
        // The controls show the settings: from then on their changes are the settings' own.
        property bool ready: false
        // With LZW both depth lists offer 8-bit only.
        readonly property var bitDepths: _top.settings.tiffCompression === "lzw"
                                         ? [{ "text": "8-bit", "value": "8" }] : _top.settings.bitDepths

        function select(box, value) {
            const index = box.indexOfValue(value)
            box.currentIndex = index >= 0 ? index : 0
        }
    }

    Component.onCompleted: {
        _private.select(locationBox, settings.folder)
        _private.lastSelectedFolderIndex = locationBox.currentIndex
        _private.select(formatBox, settings.format)
        _private.select(tiffCompressionBox, settings.tiffCompression)
        _private.select(pngDepthBox, settings.pngBitDepth)
        _private.select(tiffDepthBox, settings.tiffBitDepth)
        _private.ready = true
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
                        text: _top.settings.prefix
                        onTextChanged: if (_private.ready) _top.settings.prefix = text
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
                        text: _top.settings.suffix
                        onTextChanged: if (_private.ready) _top.settings.suffix = text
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
                    visible: _top.settings.overwriteOffered
                    VAlertSwitch {
                        id: overwriteSwitch
                        objectName: "overwriteSwitch"
                        Layout.preferredWidth: 64
                        rightPadding: 0
                        enabled: _top.saveSettingsEnabled
                        checked: _top.settings.allowOverwrite
                        onCheckedChanged: if (_private.ready) _top.settings.allowOverwrite = checked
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
                        model: _top.settings.folderList
                        onActivated: index => {
                            if (currentValue === "browse") {
                                folderDialogLoader.active = true
                                return
                            }
                            _private.lastSelectedFolderIndex = index
                            _top.settings.folder = currentValue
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
                        model: _top.settings.formats
                        onCurrentValueChanged: if (_private.ready) _top.settings.format = currentValue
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
                        value: _top.settings.jpegQuality
                        onValueChanged: if (_private.ready) _top.settings.jpegQuality = value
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
                        value: _top.settings.pngCompression
                        onValueChanged: if (_private.ready) _top.settings.pngCompression = value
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
                        onModelChanged: _private.select(pngDepthBox, _top.settings.pngBitDepth)
                        onActivated: _top.settings.pngDepth = currentValue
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
                        model: _top.settings.tiffCompressions
                        onCurrentValueChanged: if (_private.ready) _top.settings.tiffCompression = currentValue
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
                        onModelChanged: _private.select(tiffDepthBox, _top.settings.tiffBitDepth)
                        onActivated: _top.settings.tiffDepth = currentValue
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
