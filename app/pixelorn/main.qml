import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import AppContext
import TabletListener
import VControls
import VImageUtils
import VImageIO
import VImageProcessor
import VNetwork
import pixelorn
import "window/recentFiles.js" as RecentFiles
import "window/usageEvents.js" as UsageEvents

// The one application window: it declares the editing state and the services every file of the
// module reaches by id, restores and stores its geometry, frames the views and decides when it may
// close.
ApplicationWindow {
    id: appWindow

    minimumWidth: 1280
    minimumHeight: 720
    maximumWidth: osUtils.maxWidth
    maximumHeight: osUtils.maxHeight
    flags: Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.Window | Qt.WindowMinimizeButtonHint
    title: _state.windowTitle
    visible: false
    color: baseTheme.color.base90

    readonly property QtObject controlState: VControls {
        modelParamInfo: imageProcessor.modelParamInfo
        autopilotUpscalingType: vIntegrations.resizingSupported ? mainSettings.autopilotUpscalingType : "none"
        autopilotUpscalingFactor: mainSettings.autopilotUpscalingFactor
        defaultSubjectType: mainSettings.autopilotSubjectType

        onCurrentIndexChanged: editingFlow.selectImage(currentIndex, currentIndex >= 0 ? loadedImages[currentIndex] : "")
        onSubjectSettingsChanged: imageProcessor.editSubjectMask(_state.imageData, controlState.subjectSettings)
        onImagesOpened: function (imagePaths) {
            _private.exitWarningShown = false
            _private.isFileViewExpanded = loadedImages.length > 1
            if (!vIntegrations.isPluginMode)
                mainSettings.recentFiles = RecentFiles.withOpened(mainSettings.recentFiles, imagePaths)
        }
        onImagesClosed: function (total) {
            if (total === 0)
                imageReader.clear()
        }
    }
    readonly property QtObject mainSettings: MainSettings {}
    readonly property alias imageReader: imageReader

    // Always-bound, read-only editing state.
    readonly property QtObject _state: QtObject {
        readonly property bool hasImages: controlState.loadedImages.length > 0
        readonly property bool isLoading: vIntegrations.isPluginMode ? vIntegrations.loading : imageReader.loading
        readonly property var imageData: vIntegrations.isPluginMode ? vIntegrations.imagedata : imageReader.imagedata
        readonly property string imageSource: vIntegrations.isPluginMode ? vIntegrations.currentImage : imageReader.filepath
        readonly property rect currentCropRect: {
            const data = controlState.currentImageData
            return data && data.cropRoi !== undefined ? data.cropRoi : Qt.rect(0, 0, 1, 1)
        }
        readonly property int maxImageNameLength: 100
        readonly property string windowTitleImage: hasImages ? imageUtils.getFilename(controlState.currentImage) + " - " : ""
        readonly property string windowTitleImageShort: windowTitleImage.length <= maxImageNameLength
                                                        ? windowTitleImage
                                                        : "..." + windowTitleImage.slice(-(maxImageNameLength - 3))
        readonly property string windowTitle: windowTitleImageShort + appContext.appName + " " + appContext.appVersion
        readonly property bool allowExit: !hasImages || _private.exitWarningShown
        readonly property bool spaceKeyHeld: globalFocus.spaceHeld && globalFocus.modifiers === Qt.NoModifier
    }

    // Assignable window state.
    readonly property QtObject _private: QtObject {
        property bool exitWarningShown: false
        property bool checkingUpdates: false
        property bool isFileViewExpanded: true

        readonly property MessageDialog imageReadErrorDlg: MessageDialog {
            buttons: MessageDialog.Close
        }

        readonly property MessageDialog exitWarningPrompt: MessageDialog {
            text: qsTr("Are you sure you want to exit? Any unsaved changes will be lost.")
            buttons: MessageDialog.Cancel | MessageDialog.Close
            onButtonClicked: function (button, role) {
                if (button !== MessageDialog.Close)
                    return
                _private.exitWarningShown = true
                appWindow.close()
            }
        }
    }

    VImageReader {
        id: imageReader

        applyCameraProfile: true
        applyLensCorrection: mainSettings.lensCorrectionEnabled
        cropRect: _state.currentCropRect
        onErrorChanged: editingFlow.loadingError(filepath, error)

        function loadImage(path, force = false) {
            return editingFlow.loadImage(path, force)
        }
    }

    VEngineController {
        id: imageProcessor

        inputImage: _state.imageData
        params: controlState.currentControls || ({})
        deviceId: mainSettings.deviceId
        modelDirectory: appContext.modelDirectory
        shouldApplyCameraProfile: true
        exporting: false
        overlayColor: mainSettings.maskOverlayColor
        faceDetection: mainSettings.autopilotFaceDetect
        faceStrength: mainSettings.autopilotFaceStrength
        sharpenBlurs: mainSettings.autopilotSharpenBlurs

        onInputImageChanged: editingFlow.newInput()
        onAutoPilotFinished: (uid, settings) => editingFlow.autoPilotFinished(uid, settings)
        onAutoProblemsUpdated: (uid, problems) => editingFlow.autoProblemsUpdated(uid, problems)
        onMaskGenerated: (uid, image, processedImage, settings) => editingFlow.maskGenerated(uid, image, processedImage, settings)
        onSuperpixelsGenerated: (uid, brushSize, image, bounds) => editingFlow.superpixelsGenerated(uid, brushSize, image, bounds)

        function resetAll() { editingFlow.resetAll() }
        function procCurrentRoi() { editingFlow.procCurrentRoi() }
        function procFull() { editingFlow.procFull() }
    }

    // Decides what is read and processed; the preview and the export queue join its inputs as
    // they are wired in.
    EditingFlow {
        id: editingFlow

        controlState: appWindow.controlState
        imageReader: imageReader
        imageProcessor: imageProcessor
        integrations: vIntegrations
        imageUtils: imageUtils
        isLoading: _state.isLoading
        imageData: _state.imageData

        onReadFailed: function (path, error) {
            if (PlatformChrome.nativeAlerts) {
                macUtils.showAlert(qsTr("Cannot open ") + imageUtils.getFilename(path), error)
                return
            }
            const dialog = appWindow._private.imageReadErrorDlg
            dialog.text = qsTr("Cannot open file: ") + path
            dialog.detailedText = error
            dialog.open()
        }
    }

    Connections {
        target: vIntegrations
        function onLoadingErrorChanged() {
            editingFlow.loadingError(controlState.currentImage, vIntegrations.loadingError)
        }
    }

    BaseTheme {
        id: baseTheme
        needScaling: appContext.isWindows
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

    readonly property var _usageKeys: ({
        "app": appContext.appName,
        "app_version": appContext.appVersion,
        "os": UsageEvents.operatingSystem(appContext.isWindows, appContext.isMac, osUtils.operatingSystemVersion()),
        "plugin": vIntegrations.pluginDisplayName
    })

    FocusScope {
        id: globalFocus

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

        // The welcome screen's slot, shown while no image is open.
        Loader {
            id: welcomeScreen
            objectName: "welcomeScreen"
            anchors.fill: parent
            anchors.topMargin: titleBar.height
            active: !_state.hasImages
        }

        // The editing pane, shown while an image is open. Its views join as they are built: the
        // slots below hold their places.
        Pane {
            id: visibleControls
            objectName: "visibleControls"
            anchors.fill: parent
            anchors.topMargin: titleBar.height
            padding: 0
            visible: _state.hasImages
            focusPolicy: Qt.StrongFocus
            background: null

            Loader {
                id: previewColumn
                objectName: "previewColumn"
                anchors.left: parent.left
                anchors.right: rightColumnBorder.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
            }

            Rectangle {
                id: rightColumnBorder
                anchors.right: rightColumn.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: baseTheme.color.base90
            }

            Loader {
                id: rightColumn
                objectName: "rightColumn"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 300
                visible: _state.hasImages
            }
        }

        // The export dialog's slot.
        Loader {
            id: saveDialog
            objectName: "saveDialog"
            anchors.fill: parent
        }

        // The dialogs' slots; each is created when it opens.
        Loader { id: preferencesLoader; objectName: "preferencesLoader"; anchors.fill: parent; active: false }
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

        ImageContextMenu {
            id: rightClickMenu
            controlState: appWindow.controlState
            commands: appMenuHandler
            batchEnabled: _private.isFileViewExpanded && controlState.loadedImages.length > 1
                          && _state.isExporting !== true
            isRefining: _state.isRefining === true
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

    Component {
        id: _macTitleBar

        MacTitleBar {
            windowTitle: _state.windowTitle
            windowIcon: baseTheme.icon.appIcon
            updateIndicator: updateChecker.isUpdateAvailable ? _updateIndicator : _feedbackIndicator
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
            updateIndicator: updateChecker.isUpdateAvailable ? _updateIndicator : _feedbackIndicator
            menuBar: _winAppMenu
        }
    }

    // The native menu bar on macOS; it draws nothing in the window.
    Loader {
        id: menuLoader
        objectName: "menuLoader"
        active: PlatformChrome.macChrome
        sourceComponent: MacAppMenu {
            disabled: _state.isSaving === true
            imageOpen: controlState.loadedImages.length > 0
            imageCount: controlState.loadedImages.length
            editingSubject: appMenuHandler.editingSubject
            strokes: appMenuHandler.strokes
            strokesHistory: appMenuHandler.strokesHistory
            canDecreaseBrushSize: appMenuHandler.canDecreaseBrushSize
            canIncreaseBrushSize: appMenuHandler.canIncreaseBrushSize
            isRefining: _state.isRefining === true
            isCropping: _state.isCropping === true
            Component.onCompleted: appMenuHandler.connectMenu(this)
        }
    }

    Component {
        id: _winAppMenu

        WinAppMenu {
            disabled: _state.isSaving === true
            imageOpen: controlState.loadedImages.length > 0
            imageCount: controlState.loadedImages.length
            editingSubject: appMenuHandler.editingSubject
            strokes: appMenuHandler.strokes
            strokesHistory: appMenuHandler.strokesHistory
            canDecreaseBrushSize: appMenuHandler.canDecreaseBrushSize
            canIncreaseBrushSize: appMenuHandler.canIncreaseBrushSize
            isRefining: _state.isRefining === true
            isCropping: _state.isCropping === true
            Component.onCompleted: appMenuHandler.connectMenu(this)
        }
    }

    Component {
        id: _updateIndicator
        UpdateIndicator { updater: updateChecker }
    }

    Component {
        id: _feedbackIndicator
        FeedbackIndicator { onClicked: appMenuHandler.openFeedbackUrl() }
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
        if (width > maximumWidth) {
            console.warn("Somehow window size got above maximum width")
            width = maximumWidth
        }
        if (height > maximumHeight) {
            console.warn("Somehow window size got above maximum height")
            height = maximumHeight
        }
        const current = appWindow.visibility
        if (PlatformChrome.macChrome && current === Window.Windowed)
            macUtils.hideTitleBar(appWindow)
        if (current !== Window.Hidden && current !== Window.Minimized)
            mainSettings.windowVisibility = current
    }

    onClosing: function (close) {
        mainSettings.windowGeometry = osUtils.geometry()
        console.log("Attempting close:", _state.allowExit)
        if (_state.allowExit) {
            close.accepted = true
            return
        }
        close.accepted = false
        if (!PlatformChrome.nativeAlerts) {
            _private.exitWarningPrompt.open()
            return
        }
        // Save (1000) opens the export once it is wired in; Cancel (1002) keeps the window.
        const answer = macUtils.askExitConfirm(qsTr("Do you want to save your changes before quitting?"))
        if (answer === 1000 || answer === 1002)
            return
        if (answer !== 1001)
            console.error("Invalid NSAlert return value:", answer)
        close.accepted = true
    }

    Component.onCompleted: {
        console.info("Main window loaded", maximumWidth, maximumHeight)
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
