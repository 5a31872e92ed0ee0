import QtQuick
import Qt.labs.settings

// The per-user preferences and remembered choices, at the top level of the application's native
// settings. Batch mode reads some of these keys directly, so names, types and defaults are a format
// shared with it. Every missing key is written with its default on load.
Settings {
    property rect windowGeometry: Qt.rect(0, 0, 0, 0)
    property int windowVisibility: Window.Windowed
    property string uniqueId: osUtils.generateUuid()
    property date snoozeUpdateDialogUntil: new Date(1970, 0, 1, 0, 0, 0)
    property int deviceId: -2
    property bool autoCloseImages: false
    property var recentFiles: []
    property int preferencesTab: 0

    property string autopilotSubjectType: "Subject"
    property string autopilotFaceDetect: "auto"
    property int autopilotFaceStrength: 80
    property var autopilotSharpenBlurs: ["medium", "high"]
    property string autopilotUpscalingType: "auto"
    property int autopilotUpscalingFactor: 2

    property bool aiBrush: true
    property color maskOverlayColor: "red"
    property double maskOverlayOpacity: 0.5
    property bool lensCorrectionEnabled: true

    property string savePrefix: ""
    property string saveSuffix: "-varnel"
    property bool saveAppendFilters: true
    property bool saveAllowOverwrite: false
    property string saveFolderValue: "preserve"
    property string saveImageFormat: "preserve"
    property int saveJpegQuality: 95
    property int savePngCompression: 2
    property string savePngBitDepth: "16"
    property string saveTiffCompression: "zip"
    property string saveTiffBitDepth: "16"
    property var outputFolderList: [
        { "text": "Original Folder", "value": "preserve" },
        { "text": "Browse...", "value": "browse" }
    ]

    property int lastViewMode: 2
    property bool trackAllowSendingImages: true
    property bool allowEventTracking: true
    property bool promptRawLRC: true

    // Drops browsed folders that no longer exist; the fixed entries always stay.
    function pruneOutputFolders() {
        const kept = outputFolderList.filter(entry => entry.value === "preserve" || entry.value === "browse"
                                             || osUtils.fileExists(entry.value))
        if (kept.length !== outputFolderList.length)
            outputFolderList = kept
    }

    // Drops recent files that no longer exist.
    function pruneRecentFiles() {
        const kept = recentFiles.filter(path => osUtils.fileExists(path))
        if (kept.length !== recentFiles.length)
            recentFiles = kept
    }

    Component.onCompleted: pruneOutputFolders()
}
