import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import AppContext
import TabletListener
import VControls
import VImageUtils
import OSUtils
import VImageIO
import VImageProcessor
import VNetwork
import pixelorn
import "window/recentFiles.js" as RecentFiles
import "window/rawOrigin.js" as RawOrigin
import "window/startSize.js" as StartSize
import "window/usageEvents.js" as UsageEvents

// The one application window: it declares the editing state and the services every file of the
// module reaches by id, restores and stores its geometry, frames the views and decides when it may
// close.
ApplicationWindow {
    id: appWindow

    // Start-up gives the window a size that fits its screen before it restores a stored frame.
    width: minimumWidth
    height: minimumHeight
    minimumWidth: 1280
    minimumHeight: 720
    maximumWidth: osUtils.maxWidth
    maximumHeight: osUtils.maxHeight
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
    title: _state.windowTitle
    visible: false
    color: baseTheme.color.base90
    // The controls' text at the size of the labels around them.
    font.pointSize: baseTheme.pointSize(12)

    readonly property QtObject controlState: VControls {
        modelParamInfo: imageProcessor.modelParamInfo
        autopilotUpscalingType: vIntegrations.resizingSupported ? mainSettings.autopilotUpscalingType : "none"
        autopilotUpscalingFactor: mainSettings.autopilotUpscalingFactor
        defaultSubjectType: mainSettings.autopilotSubjectType

        // The number of open images with a crop set: neither none nor the whole image.
        function totalCropped() {
            const isWhole = crop => crop.x === 0 && crop.y === 0 && crop.width === 1 && crop.height === 1
            let count = 0
            for (let i = 0; i < loadedImages.length; ++i) {
                const data = getImageData(i)
                const crop = data && data.cropRoi ? data.cropRoi : Qt.rect(0, 0, 0, 0)
                if (crop.width > 0 && crop.height > 0 && !isWhole(crop))
                    count += 1
            }
            return count
        }

        onCurrentIndexChanged: editingFlow.selectImage(currentIndex, currentImage)
        onSubjectSettingsChanged: imageProcessor.editSubjectMask(_state.imageData, controlState.subjectSettings)
        onImagesOpened: function (imagePaths) {
            _private.exitWarningShown = false
            _private.isFileViewExpanded = loadedImages.length > 1
            if (!vIntegrations.isPluginMode)
                mainSettings.recentFiles = RecentFiles.withOpened(mainSettings.recentFiles, imagePaths)
            const data = UsageEvents.imageOpenedData(imagePaths, loadedImages.length,
                                                     path => imageUtils.getExtension(path),
                                                     imageUtils.rawFileFormats())
            Qt.callLater(() => eventTracker.track("Image Opened", UsageEvents.withWindowKeys(data, _usageKeys)))
        }
        onImagesClosed: {
            if (loadedImages.length > 0)
                return
            if (vIntegrations.isPluginMode)
                appWindow.close()
            imageReader.clear()
        }
    }
    readonly property QtObject mainSettings: MainSettings {}
    readonly property alias imageReader: imageReader
    readonly property QtObject imageExporter: exportFlow.imageExporter
    readonly property Item saveDialog: exportFlow.saveDialog

    // Always-bound, read-only editing state.
    readonly property QtObject _state: QtObject {
        readonly property int maxImageNameLength: 100
        readonly property string windowTitleImage: imageOpen ? imageUtils.getFilename(controlState.currentImage) + " - " : ""
        readonly property string windowTitleImageShort: windowTitleImage.length <= maxImageNameLength
                                                        ? windowTitleImage
                                                        : "..." + windowTitleImage.slice(-(maxImageNameLength - 3))
        readonly property string windowTitle: windowTitleImageShort + appContext.appName + " " + appContext.appVersion
        readonly property bool isSaving: exportFlow.isSaving
        readonly property bool isExporting: exportFlow.isExporting
        readonly property bool isLoading: vIntegrations.isPluginMode ? vIntegrations.loading : imageReader.loading
        readonly property bool imageOpen: controlState.loadedImages.length > 0
        readonly property var imageData: vIntegrations.isPluginMode ? vIntegrations.imagedata : imageReader.imagedata
        readonly property string imageSource: vIntegrations.isPluginMode ? vIntegrations.currentImage : imageReader.filepath
        readonly property bool spaceKeyHeld: keyCatcher.spaceHeld && keyCatcher.modifiers === Qt.NoModifier
        readonly property bool allowExit: !imageOpen || _private.exitWarningShown
        readonly property bool isRefining: rightPanel.shouldShowCrop || rightPanel.shouldShowFaces
                                           || rightPanel.shouldShowSubject
        readonly property bool isCropping: rightPanel.shouldShowCrop
        readonly property rect currentCropRect: {
            const data = controlState.currentImageData
            return data && data.cropRoi !== undefined ? data.cropRoi : Qt.rect(0, 0, 1, 1)
        }
    }

    // Assignable window state.
    readonly property QtObject _private: QtObject {
        property bool exitWarningShown: false
        // Each open image's settings and crop as last exported (path -> text): an image edited
        // since holds unsaved work again.
        property var exportedWork: ({})

        function workOf(index) {
            const data = controlState.getImageData(index) || {}
            return JSON.stringify([controlState.getControls(index), data.cropRoi, data.cropRatio])
        }

        function workExported() {
            const work = {}
            for (let i = 0; i < controlState.loadedImages.length; ++i)
                work[controlState.loadedImages[i]] = workOf(i)
            exportedWork = work
            exitWarningShown = true
        }

        // The work is unsaved again: closing asks first.
        function forgetExport() {
            exportedWork = {}
            exitWarningShown = false
        }

        function forgetExportIfEditedSince() {
            const images = controlState.loadedImages
            for (let i = 0; i < images.length && Object.keys(exportedWork).length > 0; ++i) {
                if (exportedWork[images[i]] !== workOf(i))
                    forgetExport()
            }
        }
        // A photo was presented in full, or the wait for one ended.
        property bool firstPicturePresented: false

        function firstFramePresented() {
            appWindow.frameSwapped.disconnect(firstFramePresented)
            firstPicturePresented = true
        }
        property bool checkingUpdates: false
        property bool lightroomNoticeShown: false
        property alias procAfterRoiUpdated: editingFlow.procAfterRoiUpdated
        property bool isFileViewExpanded: false
        property alias cropRect: editingFlow.cropRect

        function showSaveDialog() { exportFlow.showSaveDialog() }

        function isCurrentImageFromRaw() {
            const data = _state.imageData
            return RawOrigin.isFromRaw(data ? data.metadata : undefined, imageUtils.rawFileFormats())
        }

        function loadingError(error) {
            const path = vIntegrations.isPluginMode ? controlState.currentImage : imageReader.filepath
            editingFlow.loadingError(path, error)
        }

        // The notice advising the direct plug-in, once per run, for an image that came from a RAW
        // file through Lightroom Classic.
        function showLightroomNoticeIfDue() {
            if (_state.isExporting || _state.isSaving || lightroomNoticeShown)
                return
            if (!RawOrigin.wantsLightroomNotice(vIntegrations.pluginDisplayName, mainSettings.promptRawLRC,
                                                _state.imageData ? _state.imageData.metadata : undefined))
                return
            if (!isCurrentImageFromRaw())
                return
            lightroomNotice.visible = true
            lightroomNoticeShown = true
        }

        // The prompts, each created when first shown.
        property MessageDialog imageReadErrorDlg: null
        property VMessageDialog exitWarningPrompt: null

        function showReadError(path, error) {
            if (!imageReadErrorDlg)
                imageReadErrorDlg = imageReadErrorComponent.createObject(appWindow)
            imageReadErrorDlg.path = path
            imageReadErrorDlg.text = qsTr("Cannot open file: ") + path
            imageReadErrorDlg.detailedText = error
            imageReadErrorDlg.open()
        }

        function showExitWarning() {
            if (!exitWarningPrompt)
                exitWarningPrompt = exitWarningComponent.createObject(appWindow)
            exitWarningPrompt.open()
        }
    }

    Component {
        id: imageReadErrorComponent
        MessageDialog {
            // The image whose read failed.
            property string path
            buttons: MessageDialog.Close
            onButtonClicked: {
                if (editingFlow.closeOnDismissal)
                    editingFlow.closeImageByPath(path)
            }
        }
    }

    Component {
        id: exitWarningComponent
        VMessageDialog {
            parent: appWindow.contentItem
            text: qsTr("Are you sure you want to exit? Any unsaved changes will be lost.")
            buttons: MessageDialog.Cancel | MessageDialog.Close
            onButtonClicked: function (button, role) {
                if (button !== MessageDialog.Close)
                    return
                _private.exportedWork = {}
                _private.exitWarningShown = true
                appWindow.close()
            }
        }
    }

    Connections {
        target: _state
        function onImageDataChanged() { _private.showLightroomNoticeIfDue() }
    }

    VImageReader {
        id: imageReader

        applyCameraProfile: !(_state.isExporting && editingFlow.isExportingDng)
        applyLensCorrection: mainSettings.lensCorrectionEnabled
        cropRect: rightPanel.shouldShowCrop ? Qt.rect(0, 0, 0, 0) : _state.currentCropRect
        onErrorChanged: _private.loadingError(error)
        onCropRectChanged: rect => editingFlow.readerCropRectChanged(rect)

        function loadImage(path, force = false) {
            return editingFlow.loadImage(path, force)
        }
    }

    VEngineController {
        id: imageProcessor

        readonly property alias mask: editingFlow.mask
        readonly property alias processedMask: editingFlow.processedMask
        readonly property alias superpixels: editingFlow.superpixels
        readonly property alias superpixelsBounds: editingFlow.superpixelsBounds
        readonly property alias faceLandmarks: editingFlow.faceLandmarks
        readonly property alias viewportCenter: editingFlow.viewportCenter
        property alias needsCentering: editingFlow.needsCentering
        readonly property alias previousSubjectSettings: editingFlow.previousSubjectSettings

        inputImage: _state.imageData
        params: controlState.currentControls || ({})
        deviceId: mainSettings.deviceId
        modelDirectory: appContext.modelDirectory
        shouldApplyCameraProfile: !(_state.isExporting && editingFlow.isExportingDng)
                                  || (vIntegrations.isPluginMode && vIntegrations.pluginDisplayName === "Apple Photos")
        exporting: _state.isExporting
        overlayColor: mainSettings.maskOverlayColor
        faceDetection: mainSettings.autopilotFaceDetect
        faceStrength: mainSettings.autopilotFaceStrength
        sharpenBlurs: mainSettings.autopilotSharpenBlurs

        // The flow takes the new input from here, so it never sees the map before the engine does.
        onInputImageChanged: editingFlow.newInput(inputImage)
        onParamsChanged: {
            const before = previewPanel.beforeImage
            editingFlow.paramsChanged(before !== undefined && before !== null && !imageUtils.isEmpty(before),
                                      previewPanel.navigator.showBefore, imageUtils.isEmpty(previewPanel.procRoi))
        }
        onAutoPilotFinished: (uid, settings) => editingFlow.autoPilotFinished(uid, settings)
        onAutoProblemsUpdated: (uid, problems) => editingFlow.autoProblemsUpdated(uid, problems)
        onMaskGenerated: (uid, image, processedImage, settings) => editingFlow.maskGenerated(uid, image, processedImage, settings)
        onSuperpixelsGenerated: (uid, brushSize, image, bounds) => editingFlow.superpixelsGenerated(uid, brushSize, image, bounds)

        function resetAll() { editingFlow.resetAll() }
        function procCurrentRoi() { editingFlow.procCurrentRoi() }
        function procFull() { editingFlow.procFull() }
        function procSuperpixels() { editingFlow.procSuperpixels() }
    }

    // The output-size estimates asked of the writer.
    VImageWriter {
        id: imageWriter

        readonly property alias filesBeingEstimated: fileSizeEstimates.paths

        function estimateFileSizeRequest(imageData) {
            fileSizeEstimates.request(imageData)
        }
    }

    // The first photo drawn in full is presented with the next frame swapped.
    Connections {
        target: previewPanel
        enabled: !_private.firstPicturePresented

        function onPictureDrawnChanged() {
            if (previewPanel.pictureDrawn)
                appWindow.frameSwapped.connect(_private.firstFramePresented)
        }
    }

    // A photo that is not shown (an export that hides the preview) is not waited for long.
    Timer {
        interval: 5000
        running: !_private.firstPicturePresented
        onTriggered: _private.firstPicturePresented = true
    }

    FileSizeEstimates {
        id: fileSizeEstimates
        imageWriter: imageWriter
        imageUtils: imageUtils
        pluginMode: vIntegrations.isPluginMode
        // Encoding the photo would take cores its first full frame needs.
        held: !appWindow._private.firstPicturePresented
        exportFormat: exportFlow.saveDialog.currentImageFormat
        optionsFor: extension => exportFlow.saveDialog.getOiioOptions(extension)
    }

    // Decides what is read and processed, and which answers of the engine are taken.
    EditingFlow {
        id: editingFlow

        controlState: appWindow.controlState
        imageReader: imageReader
        imageProcessor: imageProcessor
        integrations: vIntegrations
        imageUtils: imageUtils
        isExporting: _state.isExporting
        isExportingDng: exportFlow.isExportingDng
        isLoading: _state.isLoading
        controlsAreLocked: rightPanel.controlsAreLocked
        cropModeShown: rightPanel.shouldShowCrop
        currentCropRect: _state.currentCropRect
        defaultSubjectType: mainSettings.autopilotSubjectType
        brushSize: previewPanel.maskController.brushSize
        procRoi: previewPanel.procRoi
        autopilotHeld: !appWindow._private.firstPicturePresented

        onCentreRequested: (x, y) => previewPanel.centreOnImagePoint(x, y)
        onRefineModeCloseRequested: rightPanel.closeRefineMode()
        onUpscaleLimitsChanged: rightPanel.updateAutoScaling()
        onEstimateRequested: function (imageData) {
            rightPanel.updateFileSizeEstimate(0)
            imageWriter.estimateFileSizeRequest(imageData)
        }
        closeOnDismissal: vIntegrations.isPluginMode && !PlatformChrome.nativeAlerts

        onReadFailed: function (path, error) {
            if (PlatformChrome.nativeAlerts) {
                macUtils.showAlert(qsTr("Cannot open ") + imageUtils.getFilename(path), error)
                return
            }
            appWindow._private.showReadError(path, error)
        }
    }

    // Images handed over by a host or a second launch; the host's reads and saves.
    HostFlow {
        id: hostFlow

        controlState: appWindow.controlState
        integrations: vIntegrations
        intercom: vIntercom
        imageUtils: imageUtils
        imageProcessor: imageProcessor
        eventTracker: eventTracker
        isExportingDng: editingFlow.isExportingDng
        imageData: _state.imageData
        cropRect: imageReader.cropRect

        exporter: exportFlow.imageExporter
        saveDialog: exportFlow.saveDialog

        onCloseRefineModeRequested: rightPanel.closeRefineMode()
        onEstimateRequested: imageData => imageWriter.estimateFileSizeRequest(imageData)
        onExportRequested: exportFlow.showSaveDialog()
    }

    Connections {
        target: vIntegrations
        function onLoadingErrorChanged() { _private.loadingError(vIntegrations.loadingError) }
    }

    BaseTheme {
        id: baseTheme
        needScaling: PlatformChrome.scalePointSizes
    }

    OSUtils { id: osUtils }
    VImageUtils { id: imageUtils }

    TabletListener {
        id: tabletListener
        Component.onCompleted: listenTo(appWindow)
    }

    VEventTracker {
        id: eventTracker
        enabled: true
        isDev: appContext.isDev
        uniqueId: mainSettings.uniqueId
    }

    VUpdateChecker {
        id: updateChecker
        cname: appContext.cname
        webApiKey: appContext.webApiKey
        version: appContext.appVersion
        uniqueId: mainSettings.uniqueId
        isAlpha: appContext.isAlpha
        isBeta: appContext.isBeta
        isDev: appContext.isDev
        logDir: appContext.logDirectory
        onCloseApp: appWindow.close()
    }

    UpdateFlow {
        id: updateFlow
        updateChecker: updateChecker
        windowState: _private
        settings: mainSettings
        availableLoader: updateAvailableLoader
        notAvailableLoader: updateNotAvailableLoader
        downloadProgress: downloadProgress
    }

    AppCommands {
        id: appMenuHandler
        objectName: "appMenuHandler"
        window: appWindow
        controlState: appWindow.controlState
        updateChecker: updateChecker
        windowState: _private
        aboutLoader: aboutLoader
        preferencesLoader: preferencesLoader
        debugConsoleLoader: debugConsoleLoader
        rightPanel: rightPanel
        previewPanel: previewPanel
        contextMenuLoader: contextMenuLoader
    }

    Timer {
        id: appStartedTimer
        interval: 5000
        onTriggered: eventTracker.track("Application Started", UsageEvents.withWindowKeys({
            "app_width": appWindow.width,
            "app_height": appWindow.height,
            "app_dpi": osUtils.devicePixelRatio,
            "isAlpha": appContext.isAlpha,
            "isBeta": appContext.isBeta,
            "gpuList": osUtils.gpuList(),
            "currentGpu": UsageEvents.currentGpu(mainSettings.deviceId, osUtils.gpuList())
        }, _usageKeys))
    }

    readonly property var _usageKeys: UsageEvents.windowKeys(appContext, osUtils, vIntegrations)

    // Every key that no control takes ends here.
    FocusScope {
        id: keyCatcher

        property bool spaceHeld: false
        property int modifiers: Qt.NoModifier

        anchors.fill: parent
        focus: true

        Keys.onPressed: function (event) {
            modifiers = event.modifiers
            if (event.key === Qt.Key_Space)
                spaceHeld = true
        }
        Keys.onReleased: function (event) {
            modifiers = event.modifiers
            if (event.key === Qt.Key_Space && !event.isAutoRepeat)
                spaceHeld = false
        }

        // Holds the keyboard focus whenever no field or dialog has it. It sits beside the content,
        // not around it, so that taking the focus here takes it away from any field.
        FocusScope {
            id: globalFocus
            focus: true
        }

        // The empty window, shown while no image is open.
        Loader {
            id: welcomeScreen
            objectName: "welcomeScreen"
            anchors.fill: parent
            anchors.topMargin: titleBar.height
            active: !_state.imageOpen
            sourceComponent: WelcomeScreen { onBrowseImages: appMenuHandler.openFile() }
        }

        // The editing pane, shown while an image is open.
        Pane {
            id: visibleControls
            objectName: "visibleControls"
            anchors.fill: parent
            anchors.topMargin: titleBar.height
            padding: 0
            visible: _state.imageOpen
            focusPolicy: Qt.StrongFocus
            background: null

            LightroomNotice {
                id: lightroomNotice
                objectName: "lightroomNotice"
                x: 20
                y: 20
                z: 1
            }

            ColumnLayout {
                id: previewColumn
                objectName: "previewColumn"
                anchors.left: parent.left
                anchors.right: rightColumnBorder.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                spacing: 0

                ImagePreview {
                    id: previewPanel
                    objectName: "previewPanel"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: !_state.isExporting

                    controlState: appWindow.controlState
                    currentControls: controlState.currentControls
                    currentImage: controlState.currentImage
                    noFiltersAreEnabled: controlState.currentIndex >= 0 && !controlState.areFiltersEnabled
                    spaceKeyHeld: _state.spaceKeyHeld
                    isLoadingImage: _state.isLoading
                    errorStatus: imageProcessor.error
                    procResult: imageProcessor.procResult
                    procStatus: imageProcessor.status
                    procProgress: imageProcessor.progress * 100
                    viewOriginal: _state.spaceKeyHeld || rightPanel.controlsAreLocked
                    beforeImageData: _state.isSaving || _state.isExporting ? imageUtils.blankImage() : _state.imageData
                    loadingPreview: vIntegrations.isPluginMode ? vIntegrations.preview : imageReader.preview
                    featheringAmount: {
                        const feathering = controlState.subjectSettings.feathering
                        return feathering !== undefined ? feathering : 0
                    }
                    mask: editingFlow.mask
                    processedMask: editingFlow.processedMask
                    superpixels: editingFlow.superpixels
                    superpixelsBounds: editingFlow.superpixelsBounds
                    faceLandmarks: editingFlow.faceLandmarks
                    showMask: rightPanel.shouldShowSubject
                    showFaces: rightPanel.shouldShowFaces
                    cropping: rightPanel.shouldShowCrop
                    cropAspect: rightPanel.currentCropRatio
                    controlsAreLocked: rightPanel.controlsAreLocked
                    currentCropRect: _state.currentCropRect
                    isFileViewExpanded: _private.isFileViewExpanded
                    busyGenerating: rightPanel.busyGenerating
                    previewBrushSize: rightPanel.brushControls.previewBrushSize

                    onRequestProc: roi => editingFlow.requestProc(roi, viewOriginal, _state.imageOpen)
                    onCloseCurrentImage: appMenuHandler.closeImage()
                    onOpenImages: appMenuHandler.openFile()
                    onShowRightClickMenuAtPoint: point => appMenuHandler.openContextMenu(point)
                    onProcRoiChanged: editingFlow.roiUpdated()
                    onResetView: editingFlow.resetView()
                    onToggleFace: index => editingFlow.toggleFace(index)
                    onAddStroke: stroke => editingFlow.addStroke(stroke)
                    onCropRectUpdated: rect => { editingFlow.cropRect = rect }
                    onSetFileViewExpanded: expanded => { _private.isFileViewExpanded = expanded }

                    Component.onCompleted: navigator.parent = navigatorArea

                    // Covers the preview while the current image is read.
                    Item {
                        objectName: "loadingIndicator"
                        anchors.fill: parent
                        visible: _state.isLoading

                        VBlockingOverlay {
                            color: "black"
                            opacity: 0.5
                        }

                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: 12

                            RowLayout {
                                Layout.alignment: Qt.AlignHCenter
                                VBusyIndicator { running: _state.isLoading }
                                VLabel { text: qsTr("Loading image...") }
                            }

                            VLabel {
                                Layout.alignment: Qt.AlignHCenter
                                text: vIntegrations.isPluginMode ? vIntegrations.loadingStatus : imageReader.status
                            }
                        }
                    }
                }

                OpenFilesView {
                    id: openFilesView
                    objectName: "openFilesView"
                    Layout.fillWidth: true
                    Layout.preferredHeight: scrollBarVisible ? 96 : 80
                    visible: _private.isFileViewExpanded && !_state.isExporting
                    controlState: appWindow.controlState
                    onCloseRefineMode: rightPanel.closeRefineMode()
                    onMenuRequestedForItem: (item, path) => appMenuHandler.openContextMenuForItem(item, path)
                }
            }

            Rectangle {
                id: rightColumnBorder
                anchors.right: rightColumn.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: baseTheme.color.base90
            }

            Item {
                id: rightColumn
                objectName: "rightColumn"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 300
                visible: _state.imageOpen

                // Receives the preview's navigator.
                Item {
                    id: navigatorArea
                    objectName: "navigatorArea"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 200
                }

                RightPanel {
                    id: rightPanel
                    objectName: "rightPanel"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: navigatorArea.bottom
                    anchors.bottom: parent.bottom

                    controlState: appWindow.controlState
                    imageWriter: imageWriter
                    imageProcessor: imageProcessor
                    maskController: previewPanel.maskController
                    currentImage: _state.imageData && _state.imageData.image ? _state.imageData.image : imageUtils.blankImage()
                    currentSource: _state.imageSource

                    onOpenAutoPilotSettings: {
                        mainSettings.preferencesTab = 1
                        preferencesLoader.active = true
                    }
                    onAutoPilotRequested: soft => editingFlow.autoPilotRequested(soft)
                    onProcRequested: editingFlow.procCurrentRoi()
                    onProcSuperpixels: editingFlow.procSuperpixels()
                    onCancelProcRequested: editingFlow.cancelProcRequested()
                    onEstimateFileSize: imageWriter.estimateFileSizeRequest(_state.imageData)
                    onSaveRequested: _private.showSaveDialog()
                    onRunFaceDetection: editingFlow.runFaceDetection()
                    onCropCanceled: editingFlow.cropCanceled()
                    onCropApplied: editingFlow.cropApplied()
                    onResetCrop: previewPanel.resetCrop()
                }
            }

            // Files dropped on the window are taken by the host integration; this only shows the
            // drag.
            DropArea {
                id: dropArea
                objectName: "dropArea"
                anchors.fill: parent
                enabled: !_state.isExporting && !vIntegrations.isPluginMode

                Rectangle {
                    anchors.fill: parent
                    visible: dropArea.containsDrag
                    color: baseTheme.color.primary50
                    opacity: 0.5
                }
            }
        }

        ExportFlow {
            id: exportFlow
            controlState: appWindow.controlState
            imageProcessor: imageProcessor
            imageReader: imageReader
            imageWriter: imageWriter
            integrationsConnection: hostFlow
            fileSizeEstimates: fileSizeEstimates
            editingFlow: editingFlow
            imageData: _state.imageData
            rightPanel: rightPanel
            currentImageFromRaw: _private.isCurrentImageFromRaw()
            onWorkExported: _private.workExported()
            // Closing during an export asks first, whatever an earlier export saved.
            onIsExportingChanged: if (isExporting) _private.forgetExport()
            onCloseRequested: appWindow.close()
        }

        Loader {
            id: preferencesLoader
            objectName: "preferencesLoader"
            anchors.fill: parent
            active: false
            sourceComponent: PreferencesDialog {
                deviceList: osUtils.getAIProcessors()
                preferencesTab: mainSettings.preferencesTab
                onChangePreferencesTab: index => { mainSettings.preferencesTab = index }
                onReloadImage: {
                    if (_state.imageOpen)
                        imageReader.reload()
                }
                onChangeDefaultSubject: editingFlow.defaultSubjectChanged()
                onChangeFaceDetection: editingFlow.autopilotPreferenceChanged()
                onChangeSharpenBlurs: {
                    mainSettings.reloadLists()
                    editingFlow.autopilotPreferenceChanged()
                }
                onChangeAutoUpscaling: editingFlow.autoUpscalingChanged()
                onClose: preferencesLoader.active = false
            }
        }


        // The other dialogs' slots; each is created when it opens.
        Loader {
            id: updateAvailableLoader
            objectName: "updateAvailableLoader"
            anchors.fill: parent
            active: false
            sourceComponent: UpdateAvailableDialog {
                appName: appContext.appName
                appUpdates: updateChecker.updateVersions
                onUpdate: entry => updateFlow.startUpdate(entry)
                onClose: updateAvailableLoader.active = false
            }
        }
        Loader {
            id: updateNotAvailableLoader
            objectName: "updateNotAvailableLoader"
            anchors.fill: parent
            active: false
            sourceComponent: UpdateNotAvailableDialog { onClose: updateNotAvailableLoader.active = false }
        }
        Loader {
            id: aboutLoader
            objectName: "aboutLoader"
            anchors.fill: parent
            active: false
            sourceComponent: AboutDialog { onClose: aboutLoader.active = false }
        }

        UpdateDownloadProgressBar {
            id: downloadProgress
            x: 15
            y: 45
        }

        // The developer console (development builds, Ctrl+Shift+C).
        Loader {
            id: debugConsoleLoader
            objectName: "debugConsoleLoader"
            anchors.fill: parent
            anchors.topMargin: titleBar.height
            active: false
            sourceComponent: DebugConsole {
                controlStateRef: controlState
                procResult: imageProcessor.procResult
                onClose: debugConsoleLoader.active = false
            }
        }

        // The image context menu, created when first needed.
        Loader {
            id: contextMenuLoader
            active: false
            sourceComponent: ImageContextMenu {
                controlState: appWindow.controlState
                commands: appMenuHandler
                batchEnabled: openFilesView.visible
                isRefining: appWindow._state.isRefining
            }
        }
    }

    Loader {
        id: titleBar
        objectName: "titleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 30
        sourceComponent: PlatformChrome.macChrome ? _macTitleBar : _winTitleBar
    }

    // The title bar's indicator while no update is announced.
    Component {
        id: feedbackIndicator
        FeedbackIndicator {
            onOpenFeedback: appMenuHandler.openFeedbackUrl()
        }
    }

    Component {
        id: _macTitleBar

        MacTitleBar {
            windowTitle: _state.windowTitle
            windowIcon: baseTheme.icon.appIcon
            updateIndicator: updateChecker.isUpdateAvailable ? _updateIndicator : feedbackIndicator
            onShowMaximized: appWindow.visibility === Window.Maximized ? appWindow.showNormal()
                                                                        : appWindow.showMaximized()
            onStartSystemMove: {
                if (appWindow.visibility === Window.Maximized)
                    appWindow.showNormal()
                appWindow.startSystemMove()
            }
        }
    }

    Component {
        id: _winTitleBar

        WinTitleBar {
            window: appWindow
            windowTitle: _state.windowTitle
            windowIcon: baseTheme.icon.appIcon
            updateIndicator: updateChecker.isUpdateAvailable ? _updateIndicator : feedbackIndicator
            menuBar: _winAppMenu
        }
    }

    // The native menu bar on macOS; it draws nothing in the window.
    Loader {
        id: menuLoader
        objectName: "menuLoader"
        active: PlatformChrome.macChrome
        sourceComponent: MacAppMenu {
            disabled: appWindow._state.isSaving
            imageOpen: appWindow._state.imageOpen
            imageCount: controlState.loadedImages.length
            editingSubject: appMenuHandler.editingSubject
            strokes: appMenuHandler.strokes
            strokesHistory: appMenuHandler.strokesHistory
            canDecreaseBrushSize: appMenuHandler.canDecreaseBrushSize
            canIncreaseBrushSize: appMenuHandler.canIncreaseBrushSize
            isRefining: appWindow._state.isRefining
            isCropping: appWindow._state.isCropping
            Component.onCompleted: appMenuHandler.connectMenu(this)
        }
    }

    Component {
        id: _winAppMenu

        WinAppMenu {
            disabled: appWindow._state.isSaving
            imageOpen: appWindow._state.imageOpen
            imageCount: controlState.loadedImages.length
            editingSubject: appMenuHandler.editingSubject
            strokes: appMenuHandler.strokes
            strokesHistory: appMenuHandler.strokesHistory
            canDecreaseBrushSize: appMenuHandler.canDecreaseBrushSize
            canIncreaseBrushSize: appMenuHandler.canIncreaseBrushSize
            isRefining: appWindow._state.isRefining
            isCropping: appWindow._state.isCropping
            Component.onCompleted: appMenuHandler.connectMenu(this)
        }
    }

    Component {
        id: _updateIndicator
        UpdateIndicator { updater: updateChecker }
    }


    MouseArea {
        anchors.fill: parent
        visible: _private.checkingUpdates
        cursorShape: Qt.BusyCursor
    }

    // The frameless window's resize grips where the system draws none.
    Loader {
        objectName: "resizeHandles"
        anchors.fill: parent
        active: PlatformChrome.windowsChrome
        sourceComponent: WinWindowResizeHandles { window: appWindow }
    }

    onVisibilityChanged: {
        // A shrink keeps the left and top edges, which may lie off the screen: the window moves
        // back onto it, so its title bar can still be reached.
        const onScreen = (position, size, start, extent) => Math.max(start, Math.min(position, start + extent - size))
        if (width > maximumWidth) {
            console.warn("Somehow window size got above maximum width")
            width = maximumWidth
            x = onScreen(x, width, screen.virtualX, screen.width)
        }
        if (height > maximumHeight) {
            console.warn("Somehow window size got above maximum height")
            height = maximumHeight
            y = onScreen(y, height, screen.virtualY, screen.height)
        }
        const current = appWindow.visibility
        if (PlatformChrome.macChrome && current === Window.Windowed)
            macUtils.hideTitleBar(appWindow)
        if (current !== Window.Hidden && current !== Window.Minimized)
            mainSettings.windowVisibility = current
    }

    onClosing: function (close) {
        mainSettings.windowGeometry = osUtils.geometry()
        _private.forgetExportIfEditedSince()
        console.info("Attempting close:", _state.allowExit)
        if (_state.allowExit) {
            close.accepted = true
            return
        }
        close.accepted = false
        if (!PlatformChrome.nativeAlerts) {
            _private.showExitWarning()
            return
        }
        const answer = macUtils.askExitConfirm(qsTr("Do you want to save your changes before quitting?"))
        if (answer === 1000)
            _private.showSaveDialog()
        if (answer === 1000 || answer === 1002)
            return
        if (answer !== 1001)
            console.error("Invalid NSAlert return value:", answer)
        close.accepted = true
    }

    Component.onCompleted: {
        console.info("Main window loaded", maximumWidth, maximumHeight)
        const start = StartSize.startSize(Qt.size(maximumWidth, maximumHeight), Qt.size(minimumWidth, minimumHeight))
        width = start.width
        height = start.height
        osUtils.setGeometry(mainSettings.windowGeometry)
        if (PlatformChrome.macChrome)
            macUtils.hideTitleBar(appWindow)
        const stored = mainSettings.windowVisibility
        if (PlatformChrome.macChrome && stored === Window.FullScreen)
            showFullScreen()
        else
            visibility = stored
        visible = true
        updateChecker.checkForUpdates()
        vIntegrations.start()
        appStartedTimer.start()
        mainSettings.pruneRecentFiles()
    }
}
