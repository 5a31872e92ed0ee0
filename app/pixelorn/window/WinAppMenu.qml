import QtQuick
import QtQuick.Controls
import pixelorn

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

    readonly property AppMenuState _state: AppMenuState {
        disabled: _top.disabled
        imageOpen: _top.imageOpen
        imageCount: _top.imageCount
        editingSubject: _top.editingSubject
        strokes: _top.strokes
        strokesHistory: _top.strokesHistory
        canDecreaseBrushSize: _top.canDecreaseBrushSize
        canIncreaseBrushSize: _top.canIncreaseBrushSize
        isRefining: _top.isRefining
        isCropping: _top.isCropping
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
                enabled: _state.canOpen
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
                    text: _state.fileName(modelData)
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
                enabled: _state.canCloseAllImages
                onTriggered: _top.closeAllImages()
            }
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "showInExplorer"
            text: qsTr("Show in Explorer")
            visible: !_state.pluginMode
            enabled: _state.imageUsable
            onTriggered: osUtils.showFileInGraphicalShell(controlState.currentImage)
        }

        VMenuItem {
            objectName: "closeImage"
            visible: _state.showsCloseImage
            action: Action {
                text: qsTr("Close Image")
                shortcut: "Ctrl+W"
                enabled: _state.canCloseImage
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
            enabled: _state.imageUsable && _state.canApplyAutopilot
            onTriggered: controlState.applyAutopilotToImage(controlState.currentImage)
        }

        VMenuItem {
            objectName: "applyAutopilotToAll"
            text: qsTr("Apply Autopilot to All")
            enabled: _state.imageUsable && _state.canApplyAutopilotToAll
            onTriggered: appMenuHandler.applyAutopilotToAllPrompt.open()
        }

        VMenuItem {
            objectName: "applyCurrentSettingsToAll"
            text: qsTr("Apply Current Settings to All")
            enabled: _state.imageUsable && _state.canApplyCurrentSettingsToAll
            onTriggered: appMenuHandler.applyCurrentSettingsToAllPrompt.open()
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "undoMaskStroke"
            action: Action {
                text: qsTr("Undo Mask Stroke")
                shortcut: StandardKey.Undo
                enabled: _state.imageUsable && _state.canUndo
                onTriggered: _top.undo()
            }
        }

        VMenuItem {
            objectName: "redoMaskStroke"
            action: Action {
                text: qsTr("Redo Mask Stroke")
                shortcut: StandardKey.Redo
                enabled: _state.imageUsable && _state.canRedo
                onTriggered: _top.redo()
            }
        }

        VMenuItem {
            objectName: "toggleMaskMode"
            action: Action {
                text: qsTr("Toggle Mask Mode")
                shortcut: "x"
                enabled: _state.imageUsable && _top.editingSubject
                onTriggered: _top.toggleMode()
            }
        }

        VMenuItem {
            objectName: "toggleAIBrush"
            action: Action {
                text: qsTr("Toggle AI Brush")
                shortcut: "b"
                enabled: _state.imageUsable && _top.editingSubject
                onTriggered: _top.toggleAIBrush()
            }
        }

        VMenuItem {
            objectName: "decreaseBrushSize"
            action: Action {
                text: qsTr("Decrease Brush Size")
                shortcut: "["
                enabled: _state.imageUsable && _state.canDecreaseBrush
                onTriggered: _top.decreaseBrush()
            }
        }

        VMenuItem {
            objectName: "increaseBrushSize"
            action: Action {
                text: qsTr("Increase Brush Size")
                shortcut: "]"
                enabled: _state.imageUsable && _state.canIncreaseBrush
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
                enabled: !_top.disabled && _state.canZoom
                onTriggered: _top.zoomToFit()
            }
        }

        VMenuItem {
            objectName: "zoomIn"
            action: Action {
                text: qsTr("Zoom in")
                shortcut: StandardKey.ZoomIn
                enabled: !_top.disabled && _state.canZoom
                onTriggered: _top.zoomIn()
            }
        }

        VMenuItem {
            objectName: "zoomOut"
            action: Action {
                text: qsTr("Zoom out")
                shortcut: StandardKey.ZoomOut
                enabled: !_top.disabled && _state.canZoom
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
        recentItem.visible = Qt.binding(() => _state.showsRecent)
        recentItem.enabled = Qt.binding(() => _state.canOpen)
        recentMenu.close()
    }
}
