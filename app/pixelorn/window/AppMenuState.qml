import QtQuick

// What the application menus show and allow, from the window's state and the settings model; both
// menu bars take their items' states from here. Re-evaluated whenever an input changes or the
// settings model reports a change of the current image, its controls, the open images or the
// filter state.
QtObject {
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

    // OUT
    readonly property bool pluginMode: vIntegrations.isPluginMode
    readonly property var recentFiles: mainSettings.recentFiles || []
    readonly property bool canOpen: !pluginMode && !disabled
    readonly property bool showsRecent: !pluginMode && recentFiles.length > 0
    readonly property bool imageUsable: !disabled && imageOpen
    readonly property bool showsCloseImage: !(pluginMode && imageCount === 1)
    // A shortcut acts while its item is enabled, shown or not: the close items are enabled only
    // where they are offered.
    readonly property bool canCloseImage: showsCloseImage && imageUsable
    readonly property bool canCloseAllImages: !pluginMode && imageUsable
    readonly property bool canZoom: !isCropping && imageOpen

    // The Edit items, each without the Edit menu's own condition (`imageUsable`).
    readonly property bool canApplyAutopilot: {
        controlState.currentControls
        const current = controlState.currentImage
        return !isRefining && current !== "" && controlState.isModifiedFromAutopilot(current)
    }
    readonly property bool canApplyAutopilotToAll: {
        controlState.currentControls
        controlState.areFiltersEnabled
        return !isRefining && imageCount > 1 && controlState.anyModifiedFromAutopilot()
    }
    readonly property bool canApplyCurrentSettingsToAll: {
        controlState.currentControls
        controlState.currentImage
        imageCount
        return !isRefining && controlState.areFiltersEnabled && controlState.anyDiffersFromCurrent()
    }
    readonly property bool canUndo: editingSubject && strokes > 0
    readonly property bool canRedo: editingSubject && strokesHistory > 0
    readonly property bool canDecreaseBrush: editingSubject && canDecreaseBrushSize
    readonly property bool canIncreaseBrush: editingSubject && canIncreaseBrushSize

    // A recent entry's text: the part behind its last slash or backslash.
    function fileName(path) {
        return String(path).replace(/^.*[\\/]/, "")
    }
}
