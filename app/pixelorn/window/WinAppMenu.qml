import QtQuick
import QtQuick.Controls
import pixelorn
import "batchApply.js" as BatchApply

// The in-window menu bar of Windows and Linux. It holds no state: items enable and show from the
// inputs and the settings model, and most send a signal that the host connects to the command of
// the same name. Shortcuts belong to the items' actions and are off while the item is.
VMenuBar {
    id: _top

    // IN
    required property bool disabled
    required property bool imageOpen
    required property int imageCount
    required property bool editingSubject
    required property int strokes
    required property int strokesHistory
    required property bool canDecreaseBrushSize
    required property bool canIncreaseBrushSize
    required property bool isRefining
    required property bool isCropping

    signal openAbout()
    signal openFile()
    signal openRecentFile(string file)
    signal closeImage()
    signal closeAllImages()
    signal openPreferences()
    signal exit()
    signal checkForUpdates()
    signal undo()
    signal redo()
    signal toggleMode()
    signal toggleAIBrush()
    signal decreaseBrush()
    signal increaseBrush()
    signal zoomToFit()
    signal zoomIn()
    signal zoomOut()
    signal openFeedbackUrl()
    signal openIssueUrl()
    signal openUrl(string url)
    signal openLogDir()

    readonly property QtObject _state: QtObject {
        readonly property bool pluginMode: vIntegrations.isPluginMode
        readonly property bool editEnabled: !_top.disabled && _top.imageOpen
        readonly property bool zoomEnabled: !_top.disabled && !_top.isCropping && _top.imageOpen
        readonly property var recentFiles: mainSettings.recentFiles || []

        // Re-evaluated whenever the settings model reports a change of the current image, its
        // controls, the open images or the filter state.
        readonly property bool currentModified: {
            controlState.currentControls
            const current = controlState.currentImage
            return current !== "" && controlState.isModifiedFromAutopilot(current)
        }
        readonly property bool anyModified: {
            controlState.currentControls
            controlState.areFiltersEnabled
            return BatchApply.anyModifiedFromAutopilot(controlState)
        }
        readonly property bool anyDiffersFromCurrent: {
            controlState.currentControls
            controlState.currentImage
            return BatchApply.anyDiffersFromCurrent(controlState)
        }
    }

    function fileName(path) {
        return String(path).replace(/^.*[\\/]/, "")
    }

    VMenu {
        id: fileMenu
        title: qsTr("&File")

        VMenuItem {
            objectName: "openImages"
            visible: !_state.pluginMode
            action: Action {
                text: qsTr("Open Images...")
                shortcut: StandardKey.Open
                enabled: !_state.pluginMode && !_top.disabled
                onTriggered: _top.openFile()
            }
        }

        VMenu {
            id: recentMenu
            title: qsTr("Open Recent")

            Instantiator {
                model: _state.recentFiles
                delegate: VMenuItem {
                    required property string modelData
                    text: _top.fileName(modelData)
                    onTriggered: _top.openRecentFile(modelData)
                }
                onObjectAdded: (index, object) => recentMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => recentMenu.removeItem(object)
            }
        }

        VMenuItem {
            objectName: "closeAllImages"
            visible: !_state.pluginMode
            action: Action {
                text: qsTr("Close All Images")
                shortcut: "Ctrl+Shift+W"
                enabled: _state.editEnabled
                onTriggered: _top.closeAllImages()
            }
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "showInExplorer"
            text: qsTr("Show in Explorer")
            visible: !_state.pluginMode
            enabled: _state.editEnabled
            onTriggered: osUtils.showFileInGraphicalShell(controlState.currentImage)
        }

        VMenuItem {
            objectName: "closeImage"
            visible: !(_state.pluginMode && _top.imageCount === 1)
            action: Action {
                text: qsTr("Close Image")
                shortcut: "Ctrl+W"
                enabled: _state.editEnabled
                onTriggered: _top.closeImage()
            }
        }

        VMenuItem {
            objectName: "exit"
            text: qsTr("Exit")
            onTriggered: _top.exit()
        }
    }

    VMenu {
        id: editMenu
        title: qsTr("&Edit")

        VMenuItem {
            objectName: "applyAutopilot"
            text: qsTr("Apply Autopilot")
            enabled: _state.editEnabled && !_top.isRefining && _state.currentModified
            onTriggered: controlState.applyAutopilotToImage(controlState.currentImage)
        }

        VMenuItem {
            objectName: "applyAutopilotToAll"
            text: qsTr("Apply Autopilot to All")
            enabled: _state.editEnabled && !_top.isRefining && _top.imageCount > 1 && _state.anyModified
            onTriggered: appMenuHandler.applyAutopilotToAllPrompt.open()
        }

        VMenuItem {
            objectName: "applyCurrentSettingsToAll"
            text: qsTr("Apply Current Settings to All")
            enabled: _state.editEnabled && !_top.isRefining && controlState.areFiltersEnabled
                     && _state.anyDiffersFromCurrent
            onTriggered: appMenuHandler.applyCurrentSettingsToAllPrompt.open()
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "undoMaskStroke"
            action: Action {
                text: qsTr("Undo Mask Stroke")
                shortcut: StandardKey.Undo
                enabled: _state.editEnabled && _top.editingSubject && _top.strokes > 0
                onTriggered: _top.undo()
            }
        }

        VMenuItem {
            objectName: "redoMaskStroke"
            action: Action {
                text: qsTr("Redo Mask Stroke")
                shortcut: StandardKey.Redo
                enabled: _state.editEnabled && _top.editingSubject && _top.strokesHistory > 0
                onTriggered: _top.redo()
            }
        }

        VMenuItem {
            objectName: "toggleMaskMode"
            action: Action {
                text: qsTr("Toggle Mask Mode")
                shortcut: "x"
                enabled: _state.editEnabled && _top.editingSubject
                onTriggered: _top.toggleMode()
            }
        }

        VMenuItem {
            objectName: "toggleAIBrush"
            action: Action {
                text: qsTr("Toggle AI Brush")
                shortcut: "b"
                enabled: _state.editEnabled && _top.editingSubject
                onTriggered: _top.toggleAIBrush()
            }
        }

        VMenuItem {
            objectName: "decreaseBrushSize"
            action: Action {
                text: qsTr("Decrease Brush Size")
                shortcut: "["
                enabled: _state.editEnabled && _top.editingSubject && _top.canDecreaseBrushSize
                onTriggered: _top.decreaseBrush()
            }
        }

        VMenuItem {
            objectName: "increaseBrushSize"
            action: Action {
                text: qsTr("Increase Brush Size")
                shortcut: "]"
                enabled: _state.editEnabled && _top.editingSubject && _top.canIncreaseBrushSize
                onTriggered: _top.increaseBrush()
            }
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "preferences"
            action: Action {
                text: qsTr("Preferences")
                shortcut: "Ctrl+,"
                onTriggered: _top.openPreferences()
            }
        }
    }

    VMenu {
        id: viewMenu
        title: qsTr("&View")
        enabled: !_top.disabled

        VMenuItem {
            objectName: "zoomToFit"
            action: Action {
                text: qsTr("Zoom to Fit")
                shortcut: "Ctrl+0"
                enabled: _state.zoomEnabled
                onTriggered: _top.zoomToFit()
            }
        }

        VMenuItem {
            objectName: "zoomIn"
            action: Action {
                text: qsTr("Zoom in")
                shortcut: StandardKey.ZoomIn
                enabled: _state.zoomEnabled
                onTriggered: _top.zoomIn()
            }
        }

        VMenuItem {
            objectName: "zoomOut"
            action: Action {
                text: qsTr("Zoom out")
                shortcut: StandardKey.ZoomOut
                enabled: _state.zoomEnabled
                onTriggered: _top.zoomOut()
            }
        }
    }

    VMenu {
        id: updatesMenu
        title: qsTr("&Updates")
        enabled: !_top.disabled

        VMenuItem {
            objectName: "checkForUpdates"
            text: qsTr("Check for Updates")
            enabled: !_top.disabled
            onTriggered: _top.checkForUpdates()
        }
    }

    VMenu {
        id: helpMenu
        title: qsTr("&Help")

        VMenuItem { text: qsTr("Give Feedback..."); onTriggered: _top.openFeedbackUrl() }
        VMenuItem { text: qsTr("Report an Issue..."); onTriggered: _top.openIssueUrl() }
        VMenuItem { text: qsTr("Technical Support..."); onTriggered: _top.openUrl(WebLinks.supportUrl) }
        MenuSeparator {}
        VMenuItem { text: qsTr("Product Roadmap..."); onTriggered: _top.openUrl(WebLinks.roadmapUrl) }
        VMenuItem { text: qsTr("Release Notes..."); onTriggered: _top.openUrl(WebLinks.releaseNotesUrl) }
        MenuSeparator {}
        VMenuItem { text: qsTr("Open Log Folder"); onTriggered: _top.openLogDir() }
        VMenuItem { objectName: "about"; text: qsTr("About Varnel Lumvex"); onTriggered: _top.openAbout() }
    }

    // Zooming in without the Shift key; in no menu.
    Shortcut {
        sequence: "Ctrl+="
        enabled: !_top.disabled
        onActivated: _top.zoomIn()
    }

    Component.onCompleted: {
        const recentItem = fileMenu.itemAt(1)
        recentItem.objectName = "openRecent"
        recentItem.visible = Qt.binding(() => !_state.pluginMode && _state.recentFiles.length > 0)
        recentItem.enabled = Qt.binding(() => !_state.pluginMode && !_top.disabled)
        recentMenu.close()
    }
}
