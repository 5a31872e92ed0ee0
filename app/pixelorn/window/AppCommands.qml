import QtQuick
import QtQuick.Dialogs
import pixelorn
import "batchApply.js" as BatchApply

// Every user command of the application, whatever sends it (menus, preview, strip, context menu),
// with the questions it asks first. It acts only on the objects it is given.
QtObject {
    id: _top

    // IN
    required property Window window
    required property QtObject controlState
    required property QtObject updateChecker
    // The window's assignable state: `checkingUpdates`, and `showSaveDialog()` once the export joins.
    required property QtObject windowState
    required property Item aboutLoader
    required property Item preferencesLoader
    property QtObject rightPanel: null
    property QtObject previewPanel: null
    property Item debugConsoleLoader: null
    // Creates the image context menu when it first opens.
    property Item contextMenuLoader: null

    // OUT: the inputs both menu bars take beside the window's own state.
    readonly property bool editingSubject: !!rightPanel && rightPanel.editingSubject
    readonly property int strokes: {
        const settings = controlState.subjectSettings
        return settings && settings.strokes ? settings.strokes.length : 0
    }
    readonly property int strokesHistory: {
        const brush = rightPanel ? rightPanel.brushControls : null
        return brush && brush.strokesHistory ? brush.strokesHistory.length : 0
    }
    readonly property bool canDecreaseBrushSize: !!previewPanel && !!previewPanel.maskController
                                                 && previewPanel.maskController.canDecreaseBrushSize
    readonly property bool canIncreaseBrushSize: !!previewPanel && !!previewPanel.maskController
                                                 && previewPanel.maskController.canIncreaseBrushSize

    // STATE: the user agreed to lose the current image's changes; the next close asks nothing.
    property bool closeWarningShown: false

    // The commands a menu bar sends, each by the name of the command it calls.
    readonly property var menuCommands: [
        "openAbout", "openFile", "openRecentFile", "closeImage", "closeAllImages", "openPreferences",
        "exit", "checkForUpdates", "undo", "redo", "toggleMode", "toggleAIBrush", "decreaseBrush",
        "increaseBrush", "zoomToFit", "zoomIn", "zoomOut", "openFeedbackUrl", "openIssueUrl", "openUrl",
        "openLogDir"
    ]

    // Sends each of `menu`'s signals to the command of the same name.
    function connectMenu(menu) {
        for (const name of menuCommands)
            menu[name].connect(_top[name])
    }

    function openAbout() { aboutLoader.active = true }
    function openPreferences() { preferencesLoader.active = true }
    function openFile() { openImageDialog.open() }
    function openRecentFile(file) {
        closeRefineMode()
        controlState.loadImages([file])
    }
    function exit() { window.close() }

    function checkForUpdates() {
        windowState.checkingUpdates = true
        updateChecker.checkForUpdates(true)
    }

    function undo() { brushCall("undo") }
    function redo() { brushCall("redo") }
    function toggleMode() { brushCall("toggleMode") }
    function toggleAIBrush() { brushCall("toggleAIBrush") }
    function decreaseBrush() { brushCall("decreaseBrush") }
    function increaseBrush() { brushCall("increaseBrush") }

    function zoomIn() { if (previewPanel) previewPanel.zoomIn() }
    function zoomOut() { if (previewPanel) previewPanel.zoomOut() }
    function zoomToFit() { if (previewPanel) previewPanel.zoomToFit() }

    function openFeedbackUrl() { WebLinks.open(WebLinks.feedbackUrl) }
    function openIssueUrl() { WebLinks.open(WebLinks.issueUrl) }
    function openUrl(url) { WebLinks.open(url) }
    function openLogDir() { osUtils.openFolder(appContext.logDirectory) }

    // Shows or hides the developer console; development builds only.
    readonly property Shortcut showDebugConsole: Shortcut {
        sequence: "Ctrl+Shift+C"
        enabled: appContext.isDev && _top.debugConsoleLoader !== null
        onActivated: _top.debugConsoleLoader.active = !_top.debugConsoleLoader.active
    }

    // Opens the image context menu at `point` for the current image.
    function openContextMenu(point) {
        contextMenu().popup(point)
    }

    // Opens the image context menu above a strip item, for the image at `path`.
    function openContextMenuForItem(item, path) {
        const menu = contextMenu()
        menu.popupForItem(item)
        menu.targetImagePath = path
    }

    function contextMenu() {
        contextMenuLoader.active = true
        return contextMenuLoader.item
    }

    function closeRefineMode() {
        if (rightPanel)
            rightPanel.closeRefineMode()
    }

    // Closes the current image; asks first when its settings were changed.
    function closeImage() {
        const modified = rightPanel ? rightPanel.controlsModified : false
        if (!modified || closeWarningShown) {
            closeRefineMode()
            controlState.closeImage(controlState.currentIndex)
            closeWarningShown = false
            return
        }
        if (!PlatformChrome.nativeAlerts) {
            closeWarningPrompt.imagePath = controlState.currentImage
            closeWarningPrompt.open()
            return
        }
        const answer = macUtils.askExitConfirm(
                         qsTr("Do you want to save changes to ") + imageUtils.getFilename(controlState.currentImage)
                         + qsTr(" before closing?"),
                         qsTr("Any changes to settings will be lost"))
        if (answer === 1000) {
            if (typeof windowState.showSaveDialog === "function")
                windowState.showSaveDialog()
        } else if (answer === 1001) {
            closeWarningShown = true
            closeImage()
        } else if (answer !== 1002) {
            console.error("Invalid NSAlert return value:", answer)
        }
    }

    function closeAllImages() { closeAllImagesPrompt.open() }

    readonly property MessageDialog closeWarningPrompt: MessageDialog {
        // The image asked about; it stays the one closed when another becomes current meanwhile.
        property string imagePath
        text: qsTr("Are you sure you want to close this image? Any unsaved changes will be lost.")
        buttons: MessageDialog.Cancel | MessageDialog.Close
        onButtonClicked: function (button, role) {
            const index = _top.controlState.loadedImages.indexOf(imagePath)
            if (button !== MessageDialog.Close || index < 0)
                return
            _top.closeRefineMode()
            _top.controlState.closeImage(index)
        }
    }

    readonly property ConfirmPrompt closeAllImagesPrompt: ConfirmPrompt {
        message: qsTr("Are you sure you want to close all images?")
        info: qsTr("Unsaved changes will be discarded in all opened images. You will not be able to undo this action.")
        acceptButton: MessageDialog.Close
        onApplyClicked: {
            _top.closeRefineMode()
            _top.controlState.reset()
        }
    }

    readonly property ConfirmPrompt applyAutopilotToAllPrompt: ConfirmPrompt {
        message: qsTr("Are you sure you want to apply Autopilot settings to all images?")
        info: qsTr("This will overwrite existing settings and cannot be undone.")
        onApplyClicked: BatchApply.applyAutopilotToAll(_top.controlState)
    }

    readonly property ConfirmPrompt applyCurrentSettingsToAllPrompt: ConfirmPrompt {
        message: qsTr("Are you sure you want to apply the currently-displayed image settings to all open images?")
        info: qsTr("This will overwrite existing settings and cannot be undone.")
        onApplyClicked: BatchApply.applyCurrentSettingsToAll(_top.controlState)
    }

    // The question about the shown image's settings no longer holds once another image is shown.
    readonly property Connections currentImageWatch: Connections {
        target: _top.controlState
        function onCurrentImageChanged() { _top.applyCurrentSettingsToAllPrompt.dialog.close() }
    }

    readonly property FileDialog openImageDialog: FileDialog {
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Image file (") + imageUtils.supportedFileFormats().map(ext => "*." + ext).join(" ") + ")"]
        onAccepted: {
            _top.closeRefineMode()
            _top.controlState.loadImages(selectedFiles.map(url => imageUtils.urlToString(url)))
        }
    }

    function brushCall(name) {
        const brush = rightPanel ? rightPanel.brushControls : null
        if (brush)
            brush[name]()
    }
}
