import QtQuick
import Qt.labs.platform as Platform
import pixelorn

// The native macOS menu bar; draws nothing in the window. Item states come from AppMenuState as
// in the in-window menu bar. A native item keeps its shortcut while disabled, so the close items
// carry theirs only while enabled and "Open Images..." checks its state when triggered.
Item {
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

    // OUT: the menus, for tests
    readonly property alias fileMenu: fileMenu
    readonly property alias editMenu: editMenu
    readonly property alias viewMenu: viewMenu
    readonly property alias updatesMenu: updatesMenu

    Platform.MenuBar {
        Platform.Menu {
            Platform.MenuItem {
                text: qsTr("About Varnel Lumvex")
                role: Platform.MenuItem.AboutRole
                onTriggered: _top.openAbout()
            }
        }

        Platform.Menu {
            id: fileMenu
            title: qsTr("&File")

            Platform.MenuItem {
                text: qsTr("Open Images...")
                shortcut: StandardKey.Open
                enabled: _state.canOpen
                visible: !_state.pluginMode
                onTriggered: if (enabled) _top.openFile()
            }

            Platform.Menu {
                id: recentMenu
                title: qsTr("Open Recent")
                enabled: _state.canOpen
                visible: _state.showsRecent

                Instantiator {
                    model: _state.recentFiles
                    delegate: Platform.MenuItem {
                        required property string modelData
                        text: _state.fileName(modelData)
                        onTriggered: _top.openRecentFile(modelData)
                    }
                    onObjectAdded: (index, object) => recentMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => recentMenu.removeItem(object)
                }
            }

            Platform.MenuItem {
                text: qsTr("Close All Images")
                enabled: _state.canCloseAllImages
                shortcut: enabled ? "Ctrl+Shift+W" : ""
                visible: !_state.pluginMode
                onTriggered: _top.closeAllImages()
            }

            Platform.MenuSeparator {}

            Platform.MenuItem {
                text: qsTr("Show in Finder")
                enabled: _state.imageUsable
                visible: !_state.pluginMode
                onTriggered: osUtils.showFileInGraphicalShell(controlState.currentImage)
            }

            Platform.MenuItem {
                text: qsTr("Close Image")
                enabled: _state.canCloseImage
                shortcut: enabled ? StandardKey.Close : ""
                visible: _state.showsCloseImage
                onTriggered: _top.closeImage()
            }

            Platform.MenuItem {
                text: qsTr("Preferences")
                shortcut: StandardKey.Preferences
                enabled: !_top.disabled
                onTriggered: _top.openPreferences()
            }

            Platform.MenuItem {
                text: qsTr("Exit")
                onTriggered: _top.exit()
            }
        }

        Platform.Menu {
            id: editMenu
            title: qsTr("&Edit")
            enabled: _state.imageUsable

            Platform.MenuItem {
                text: qsTr("Apply Autopilot")
                enabled: _state.canApplyAutopilot
                onTriggered: controlState.applyAutopilotToImage(controlState.currentImage)
            }
            Platform.MenuItem {
                text: qsTr("Apply Autopilot to All")
                enabled: _state.canApplyAutopilotToAll
                onTriggered: appMenuHandler.applyAutopilotToAllPrompt.open()
            }
            Platform.MenuItem {
                text: qsTr("Apply Current Settings to All")
                enabled: _state.canApplyCurrentSettingsToAll
                onTriggered: appMenuHandler.applyCurrentSettingsToAllPrompt.open()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                text: qsTr("Undo Mask Stroke")
                shortcut: StandardKey.Undo
                enabled: _state.canUndo
                onTriggered: _top.undo()
            }
            Platform.MenuItem {
                text: qsTr("Redo Mask Stroke")
                shortcut: StandardKey.Redo
                enabled: _state.canRedo
                onTriggered: _top.redo()
            }
            Platform.MenuItem {
                text: qsTr("Toggle Mask Mode")
                shortcut: "x"
                enabled: _top.editingSubject
                onTriggered: _top.toggleMode()
            }
            Platform.MenuItem {
                text: qsTr("Toggle AI Brush")
                shortcut: "b"
                enabled: _top.editingSubject
                onTriggered: _top.toggleAIBrush()
            }
            Platform.MenuItem {
                text: qsTr("Decrease Brush Size")
                shortcut: "["
                enabled: _state.canDecreaseBrush
                onTriggered: _top.decreaseBrush()
            }
            Platform.MenuItem {
                text: qsTr("Increase Brush Size")
                shortcut: "]"
                enabled: _state.canIncreaseBrush
                onTriggered: _top.increaseBrush()
            }
        }

        Platform.Menu {
            id: viewMenu
            title: qsTr("&View")
            enabled: !_top.disabled

            Platform.MenuItem {
                text: qsTr("Zoom to Fit")
                shortcut: "Ctrl+0"
                enabled: _state.canZoom
                onTriggered: _top.zoomToFit()
            }
            Platform.MenuItem {
                text: qsTr("Zoom in")
                shortcut: StandardKey.ZoomIn
                enabled: _state.canZoom
                onTriggered: _top.zoomIn()
            }
            Platform.MenuItem {
                text: qsTr("Zoom out")
                shortcut: StandardKey.ZoomOut
                enabled: _state.canZoom
                onTriggered: _top.zoomOut()
            }
        }

        Platform.Menu {
            id: updatesMenu
            title: qsTr("&Updates")
            enabled: !_top.disabled

            Platform.MenuItem {
                text: qsTr("Check for Updates")
                onTriggered: _top.checkForUpdates()
            }
        }

        Platform.Menu {
            title: qsTr("&Help")

            Platform.MenuItem { text: qsTr("Give Feedback..."); onTriggered: _top.openFeedbackUrl() }
            Platform.MenuItem { text: qsTr("Report an Issue..."); onTriggered: _top.openIssueUrl() }
            Platform.MenuItem { text: qsTr("Technical Support..."); onTriggered: _top.openUrl(WebLinks.supportUrl) }
            Platform.MenuSeparator {}
            Platform.MenuItem { text: qsTr("Product Roadmap..."); onTriggered: _top.openUrl(WebLinks.roadmapUrl) }
            Platform.MenuItem { text: qsTr("Release Notes..."); onTriggered: _top.openUrl(WebLinks.releaseNotesUrl) }
            Platform.MenuSeparator {}
            Platform.MenuItem { text: qsTr("Open Log Folder"); onTriggered: _top.openLogDir() }
        }
    }

    Component.onCompleted: recentMenu.close()
}
