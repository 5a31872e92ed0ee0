import QtQuick
import QtQuick.Controls
import pixelorn

// The context menu of an open image (the preview's or one of the strip's): apply Autopilot or the
// current settings, open, close, reveal the file. Enabled states are taken afresh at each opening.
VMenu {
    id: _top

    // IN
    required property QtObject controlState
    required property QtObject commands
    // The open-files strip is shown: several images are open and the batch items apply.
    property bool batchEnabled: false
    property bool isRefining: false

    // STATE: the image the menu acts on; the current one unless the strip opened the menu.
    property string targetImagePath: ""
    readonly property bool isCurrentlyPreviewedImage: targetImagePath === ""
                                                      || targetImagePath === controlState.currentImage

    margins: 8
    onVisibleChanged: targetImagePath = controlState.currentImage

    readonly property QtObject _state: QtObject {
        readonly property bool pluginMode: vIntegrations.isPluginMode
        readonly property bool canApply: {
            _top.visible
            const controls = _top.controlState.currentControls
            return !_top.isRefining && !!controls && Object.keys(controls).length > 0
        }
        readonly property bool canApplyCurrent: canApply && _top.controlState.areFiltersEnabled
        readonly property bool targetModified: {
            _top.visible
            return _top.targetImagePath !== "" && _top.controlState.isModifiedFromAutopilot(_top.targetImagePath)
        }
        readonly property bool targetDiffers: {
            _top.visible
            return _top.targetImagePath !== "" && !_top.controlState.doCurrentControlsMatchImage(_top.targetImagePath)
        }
        readonly property bool anyModified: { _top.visible; return _top.controlState.anyModifiedFromAutopilot() }
        readonly property bool anyDiffers: { _top.visible; return _top.controlState.anyDiffersFromCurrent() }
    }

    // Opens the menu above a strip item, at its top-left corner in the window.
    function popupForItem(item) {
        const corner = item.mapToItem(parent, 0, 0)
        popup(corner.x, corner.y - height - 42)
    }

    function applyAutopilotToTarget() {
        controlState.applyAutopilotToImage(targetImagePath)
    }

    VMenu {
        id: applyMenu
        title: qsTr("Apply")

        VMenuItem {
            objectName: "autopilot"
            text: qsTr("Autopilot")
            enabled: _state.canApply && _state.targetModified
            onTriggered: _top.applyAutopilotToTarget()
        }

        VMenuItem {
            objectName: "autopilotToAll"
            text: qsTr("Autopilot to All")
            enabled: _state.canApply && _state.anyModified
            onTriggered: _top.commands.applyAutopilotToAllPrompt.open()
        }

        MenuSeparator {}

        VMenuItem {
            objectName: "currentSettings"
            text: qsTr("Current Settings")
            visible: !_top.isCurrentlyPreviewedImage
            enabled: _state.canApplyCurrent && _state.targetDiffers
            onTriggered: _top.controlState.applyCurrentControlsToImage(_top.targetImagePath)
        }

        VMenuItem {
            objectName: "currentSettingsToAll"
            text: qsTr("Current Settings to All")
            enabled: _state.canApplyCurrent && _state.anyDiffers
            onTriggered: _top.commands.applyCurrentSettingsToAllPrompt.open()
        }
    }

    VMenuItem {
        objectName: "applyAutopilot"
        text: qsTr("Apply Autopilot")
        visible: !_top.batchEnabled
        enabled: _state.canApply && _state.targetModified
        onTriggered: _top.applyAutopilotToTarget()
    }

    MenuSeparator {}

    VMenuItem {
        objectName: "openImages"
        text: qsTr("Open Images...")
        visible: !_state.pluginMode
        onTriggered: _top.commands.openFile()
    }

    VMenuItem {
        objectName: "closeAllImages"
        text: qsTr("Close All Images")
        visible: _top.batchEnabled
        onTriggered: _top.commands.closeAllImages()
    }

    MenuSeparator {
        visible: _top.batchEnabled || !_state.pluginMode
        height: visible ? implicitHeight : 0
    }

    VMenuItem {
        objectName: "showInExplorer"
        text: PlatformChrome.macChrome ? qsTr("Show in Finder") : qsTr("Show in Explorer")
        visible: !_state.pluginMode
        onTriggered: osUtils.showFileInGraphicalShell(_top.targetImagePath)
    }

    VMenuItem {
        objectName: "close"
        text: qsTr("Close")
        onTriggered: {
            if (_top.isCurrentlyPreviewedImage) {
                _top.commands.closeImage()
                return
            }
            _top.commands.closeRefineMode()
            _top.controlState.closeImage(Array.from(_top.controlState.loadedImages).indexOf(_top.targetImagePath))
        }
    }

    Component.onCompleted: {
        const applyItem = itemAt(0)
        applyItem.objectName = "apply"
        applyItem.visible = Qt.binding(() => _top.batchEnabled)
    }
}
