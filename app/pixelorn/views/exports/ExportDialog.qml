import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import pixelorn
import "../rightPanel/PanelRules.js" as PanelRules

// The in-window export dialog: the queue of open images with their output names on the left, the
// export settings on the right; Save builds the export model and starts the export queue. Its
// controls are made when it first shows; the settings they change live in `settings`.
Item {
    id: _top

    // IN
    required property var controlState
    required property var imageExporter
    required property var imageWriter
    required property var integrationsConnection
    property real fileSize: 0
    property string fileSizeError: ""

    // OUT
    readonly property alias exportModel: exportModel
    readonly property alias settings: exportSettings
    readonly property alias currentImageFormat: exportSettings.currentImageFormat
    readonly property alias filenamePrefix: exportSettings.prefix
    readonly property alias filenameSuffix: exportSettings.suffix
    readonly property alias currentOutputPath: exportSettings.currentOutputPath
    readonly property alias shouldOverwriteFiles: exportSettings.shouldOverwriteFiles
    property bool showForcedTiffWarning: false

    signal estimateFileSize(var imageData)
    signal saveOptionsChanged()

    function show() {
        content.active = true
        visible = true
        imageExporter.reset()
        forceActiveFocus()
        // Every image estimated so far keeps its estimate; a size written by an earlier export
        // gives way to the estimate it replaced.
        const sizes = {}
        for (const path in _private.sizes) {
            const entry = _private.sizes[path]
            if (!entry.written)
                sizes[path] = entry
            else if (entry.estimate > 0)
                sizes[path] = { size: entry.estimate, error: "", written: false, estimate: entry.estimate }
        }
        _private.sizes = sizes
    }

    function hide() {
        visible = false
        if (mainSettings.autoCloseImages)
            _private.closeSavedImages()
        imageExporter.reset()
    }

    function getOiioOptions(extension) {
        return exportSettings.getOiioOptions(extension)
    }

    function rememberExportSettings() {
        exportSettings.remember()
    }

    // The export model: one entry per open image, in order, each with its own output name; the
    // filter placeholder is resolved, and the name fitted to the file system's limit, by the queue
    // when the entry is saved.
    function buildExportModel() {
        exportModel.clear()
        const images = controlState.loadedImages
        for (let i = 0; i < images.length; ++i) {
            const output = _private.outputOf(images[i])
            exportModel.append({
                inputFile: images[i], filename: output.path, prefix: output.prefix, suffix: output.suffix,
                oiioOptions: getOiioOptions(output.extension),
                controls: controlState.getControls(i), shouldOverwriteFiles: exportSettings.shouldOverwriteFiles,
                status: "Queued" })
        }
    }

    function updateFileSizeEstimate(path, extension, saveOptions, fileSize) {
        const index = controlState.loadedImages.indexOf(path)
        if (index < 0)
            return
        const output = _private.outputOf(path)
        if (!vIntegrations.isPluginMode && !ExportNaming.sameOptions(getOiioOptions(output.extension), saveOptions))
            return
        if (extension !== output.extension)
            return
        // A row that was written keeps the written size.
        if (!(_private.sizes[path] && _private.sizes[path].written))
            _private.setSize(path, fileSize, "")
        if (path === controlState.currentImage) {
            _top.fileSize = fileSize
            _top.fileSizeError = ""
        }
    }

    function fileSizeEstimateError(path, error) {
        const entry = _private.sizes[path] || { size: 0 }
        _private.setSize(path, entry.size, error, !!entry.written)
    }

    function setActualFileSize(path, size) {
        for (let i = 0; i < exportModel.count; ++i) {
            if (exportModel.get(i).filename === path)
                _private.setSize(exportModel.get(i).inputFile, size, "", true)
        }
    }

    anchors.fill: parent
    anchors.topMargin: 30
    visible: false

    Keys.onEscapePressed: {
        if (imageExporter.status !== ImageExporter.Status.Processing)
            hide()
    }

    ListModel { id: exportModel }

    // A closed image's estimate goes with it: opened again, its file may have changed.
    Connections {
        target: _top.controlState
        function onImagesClosed() {
            const open = _top.controlState.loadedImages
            const sizes = {}
            for (const path in _private.sizes) {
                if (open.indexOf(path) >= 0)
                    sizes[path] = _private.sizes[path]
            }
            _private.sizes = sizes
        }
    }

    ExportSettings {
        id: exportSettings
        pluginMode: vIntegrations.isPluginMode
        onOptionsChanged: _private.optionsChanged()
        onCurrentImageFormatChanged: _top.showForcedTiffWarning = false
    }

    QtObject {
        id: _private

        // Image path -> { size, error, written, estimate } of the rows; the size is the estimate at
        // the input's size, or the size written.
        property var sizes: ({})

        // Closes the open images saved by the export of this showing. The queue's list is the
        // host's in plug-in mode, and may be left from an earlier export: it is read only once
        // this showing's export has ended, and its entries are matched to the images by path.
        function closeSavedImages() {
            const status = _top.imageExporter.status
            if (status !== ImageExporter.Status.Finished && status !== ImageExporter.Status.Canceled)
                return
            const model = _top.imageExporter.exportModel
            const open = _top.controlState.loadedImages
            const saved = []
            for (let i = 0; i < model.count; ++i) {
                const entry = model.get(i)
                const index = open.indexOf(entry.inputFile)
                if (entry.status === "Done" && index >= 0)
                    saved.push(index)
            }
            // From the last, so that the indexes still to close keep their images.
            saved.sort((a, b) => b - a)
            for (const index of saved)
                _top.controlState.closeImage(index)
        }

        // The row's size: an estimate at the output size the image's settings give now.
        function outputFileSize(path, currentControls) {
            const entry = sizes[path]
            if (!entry)
                return 0
            if (entry.written)
                return entry.size
            const index = _top.controlState.loadedImages.indexOf(path)
            return PanelRules.estimatedFileSize(entry.size, index >= 0 ? _top.controlState.getControls(index) : {})
        }

        // A written size keeps the estimate it replaced.
        function setSize(path, size, error, written = false) {
            const next = Object.assign({}, sizes)
            const before = sizes[path]
            const estimate = !written ? size : !before ? 0 : before.written ? before.estimate : before.size
            next[path] = { size: size, error: error, written: written, estimate: estimate }
            sizes = next
        }

        function outputOf(path) {
            const tags = mainSettings.saveAppendFilters ? _top.imageExporter.filterPlaceholderForFilename : ""
            return ExportNaming.outputFor(path, _top.currentImageFormat, exportSettings.currentOutputPath,
                                          exportSettings.prefix, exportSettings.suffix, tags,
                                          vIntegrations.isPluginMode, imageUtils.rawFileFormats(),
                                          (base, rest) => imageUtils.baseFitting(base, rest))
        }

        function optionsChanged() {
            sizes = ({})
            _top.fileSize = 0
            _top.fileSizeError = ""
            _top.saveOptionsChanged()
        }
    }

    // The controls, made when the dialog first shows.
    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            VBlockingOverlay {
                anchors.fill: parent
            }

            Rectangle {
                anchors.centerIn: parent
                width: 1080
                height: 660
                color: baseTheme.color.base90
                radius: baseTheme.radius

                MouseArea {
                    anchors.fill: parent
                    onClicked: globalFocus.forceActiveFocus()
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.alignment: Qt.AlignTop
                        Layout.margins: 20
                        spacing: 20

                        VLabel {
                            text: "Queue"
                            font.pointSize: baseTheme.pointSize(16)
                            font.bold: true
                        }

                        ListView {
                            id: queueList
                            objectName: "queueList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.minimumWidth: 680
                            spacing: 8
                            clip: true
                            reuseItems: true
                            // Rows exist only while the dialog shows, and then only those in view: each row
                            // follows the settings of its image and reads its thumbnail. The row being saved
                            // is kept in view, so the next one is always there to take over.
                            model: _top.visible ? _top.controlState.loadedImages : []
                            ScrollBar.vertical: VScrollBar {}

                            delegate: ExportFileDelegate {
                                controlState: _top.controlState
                                imageExporter: _top.imageExporter
                                extension: _top.currentImageFormat
                                outputFolder: exportSettings.currentOutputPath
                                prefix: exportSettings.prefix
                                suffix: exportSettings.suffix
                                shouldOverwriteFiles: exportSettings.shouldOverwriteFiles
                                fileSize: _private.outputFileSize(modelData, _top.controlState.currentControls)
                                fileSizeError: _private.sizes[modelData] ? _private.sizes[modelData].error : ""
                                onForcedNonRawToTiff: _top.showForcedTiffWarning = true
                                onStatusChanged: {
                                    if (status === "Processing")
                                        queueList.positionViewAtIndex(index, ListView.Center)
                                }
                            }
                        }

                        VButton {
                            Layout.fillWidth: true
                            visible: vIntegrations.isPluginMode && _top.imageExporter.status !== ImageExporter.Status.Processing
                            buttonStyle: VButton.Style.Secondary
                            text: _top.imageExporter.status === ImageExporter.Status.Finished
                                  || _top.imageExporter.status === ImageExporter.Status.Canceled ? "Close Window" : "Cancel"
                            onClicked: _top.hide()
                        }

                        VButton {
                            Layout.fillWidth: true
                            visible: vIntegrations.isPluginMode && _top.imageExporter.status === ImageExporter.Status.Processing
                            buttonStyle: VButton.Style.Alert
                            text: "Cancel Processing"
                            onClicked: _top.imageExporter.cancel()
                        }
                    }

                    ExportSettingsPanel {
                        id: settingsPanel
                        objectName: "settingsPanel"
                        visible: !vIntegrations.isPluginMode
                        controlState: _top.controlState
                        imageExporter: _top.imageExporter
                        settings: exportSettings
                        showForcedTiffWarning: _top.showForcedTiffWarning

                        VButton {
                            objectName: "closeButton"
                            Layout.fillWidth: true
                            visible: _top.imageExporter.status !== ImageExporter.Status.Processing
                            buttonStyle: VButton.Style.Secondary
                            text: _top.imageExporter.status === ImageExporter.Status.Finished
                                  || _top.imageExporter.status === ImageExporter.Status.Canceled ? "Close Window" : "Cancel"
                            onClicked: _top.hide()
                        }

                        VButton {
                            objectName: "saveButton"
                            Layout.fillWidth: true
                            visible: _top.imageExporter.status === ImageExporter.Status.NotStarted
                            text: "Save"
                            onClicked: {
                                console.info("Save started")
                                // The entries take this run's settings before Save stores them
                                // (a JPEG quality under 50 is used, then stored as 95).
                                _top.buildExportModel()
                                _top.rememberExportSettings()
                                _top.imageExporter.startExport()
                            }
                        }

                        VButton {
                            objectName: "cancelProcessingButton"
                            Layout.fillWidth: true
                            visible: _top.imageExporter.status === ImageExporter.Status.Processing
                            buttonStyle: VButton.Style.Alert
                            text: "Cancel Processing"
                            onClicked: _top.imageExporter.cancel()
                        }
                    }
                }
            }
        }
    }
}
