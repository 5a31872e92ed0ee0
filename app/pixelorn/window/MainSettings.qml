import QtQuick
import Qt.labs.settings
import ListSettings
import StoredPreferences

// The per-user preferences and remembered choices, at the top level of the application's native
// settings. Batch mode reads some of these keys directly, so names, types and defaults are a format
// shared with it. Every missing key is written with its default on load. Lists are kept as JSON
// text through ListSettings, the one list format the batch tool and the dialogs read.
QtObject {
    id: _top

    property alias windowGeometry: store.windowGeometry
    property alias windowVisibility: store.windowVisibility
    property alias uniqueId: store.uniqueId
    property alias snoozeUpdateDialogUntil: store.snoozeUpdateDialogUntil
    property alias deviceId: store.deviceId
    property alias autoCloseImages: store.autoCloseImages
    property alias preferencesTab: store.preferencesTab

    property alias autopilotSubjectType: store.autopilotSubjectType
    property alias autopilotFaceDetect: store.autopilotFaceDetect
    property alias autopilotFaceStrength: store.autopilotFaceStrength
    property alias autopilotUpscalingType: store.autopilotUpscalingType
    property alias autopilotUpscalingFactor: store.autopilotUpscalingFactor

    property alias aiBrush: store.aiBrush
    property alias maskOverlayColor: store.maskOverlayColor
    property alias maskOverlayOpacity: store.maskOverlayOpacity
    property alias lensCorrectionEnabled: store.lensCorrectionEnabled

    property alias savePrefix: store.savePrefix
    property alias saveSuffix: store.saveSuffix
    property alias saveAppendFilters: store.saveAppendFilters
    property alias saveAllowOverwrite: store.saveAllowOverwrite
    property alias saveFolderValue: store.saveFolderValue
    property alias saveImageFormat: store.saveImageFormat
    property alias saveJpegQuality: store.saveJpegQuality
    property alias savePngCompression: store.savePngCompression
    property alias savePngBitDepth: store.savePngBitDepth
    property alias saveTiffCompression: store.saveTiffCompression
    property alias saveTiffBitDepth: store.saveTiffBitDepth

    property alias lastViewMode: store.lastViewMode
    property alias trackAllowSendingImages: store.trackAllowSendingImages
    property alias allowEventTracking: store.allowEventTracking
    property alias promptRawLRC: store.promptRawLRC

    // List keys: read on load, written on every assignment.
    property var recentFiles: lists.read("recentFiles", [])
    property var autopilotSharpenBlurs: lists.readSharpenBlurs()
    property var outputFolderList: lists.read("outputFolderList", [
        { "text": "Original Folder", "value": "preserve" },
        { "text": "Browse...", "value": "browse" }
    ])

    onRecentFilesChanged: _private.writeList("recentFiles", recentFiles)
    onAutopilotSharpenBlursChanged: _private.writeList("autopilotSharpenBlurs", autopilotSharpenBlurs)
    onOutputFolderListChanged: _private.writeList("outputFolderList", outputFolderList)

    // Reads the list keys again, after a dialog wrote one of them itself.
    function reloadLists() {
        _private.reload("recentFiles", lists.read("recentFiles", recentFiles))
        _private.reload("autopilotSharpenBlurs", lists.readSharpenBlurs())
        _private.reload("outputFolderList", lists.read("outputFolderList", outputFolderList))
    }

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

    readonly property Settings _store: Settings {
        id: store

        property rect windowGeometry: Qt.rect(0, 0, 0, 0)
        property int windowVisibility: Window.Windowed
        property string uniqueId: osUtils.generateUuid()
        property date snoozeUpdateDialogUntil: new Date(1970, 0, 1, 0, 0, 0)
        property int deviceId: -2
        property bool autoCloseImages: false
        property int preferencesTab: 0

        property string autopilotSubjectType: "Subject"
        property string autopilotFaceDetect: "auto"
        property int autopilotFaceStrength: 80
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

        property int lastViewMode: 2
        property bool trackAllowSendingImages: true
        property bool allowEventTracking: true
        property bool promptRawLRC: true
    }

    readonly property ListSettings _lists: ListSettings { id: lists }
    readonly property StoredPreferences _preferences: StoredPreferences { id: preferences }

    readonly property QtObject _private: QtObject {
        // False while the list properties take values from the store, which need no writing back.
        property bool writeBack: false

        function writeList(key, list) {
            if (writeBack)
                lists.write(key, list)
        }

        function reload(key, stored) {
            if (JSON.stringify(stored) === JSON.stringify(_top[key]))
                return
            writeBack = false
            _top[key] = stored
            writeBack = true
        }
    }

    Component.onCompleted: {
        // A stored value the batch tool would not accept reads as the default here too, and is
        // written back as the default.
        const checked = preferences.readAll()
        for (const key in checked) {
            if (store[key] !== checked[key])
                store[key] = checked[key]
        }
        _private.writeBack = true
        // Writes what was read, so a missing key is stored with its default.
        _private.writeList("recentFiles", recentFiles)
        _private.writeList("autopilotSharpenBlurs", autopilotSharpenBlurs)
        _private.writeList("outputFolderList", outputFolderList)
        pruneOutputFolders()
    }
}
