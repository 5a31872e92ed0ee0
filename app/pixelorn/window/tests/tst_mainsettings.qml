import QtQuick
import QtTest
import Qt.labs.settings
import VImageUtils
import pixelorn

// The settings store against this test's own native settings file.
TestCase {
    name: "MainSettings"

    OSUtils { id: osUtils }

    Component {
        id: storeComponent
        MainSettings {}
    }

    Component {
        id: readerComponent
        Settings {}
    }

    // Each case keeps its keys in a group of its own, so no case sees another's values.
    property int groups: 0
    function freshGroup() {
        groups += 1
        return "case" + groups
    }

    // Loads a store in `group` and closes it again, which writes what it holds.
    function loadAndClose(group, changes) {
        const store = createTemporaryObject(storeComponent, null, { category: group })
        for (const key in changes || {})
            store[key] = changes[key]
        store.destroy()
        wait(0)
    }

    // A fresh settings object over the same native file, so what it reads is what was written.
    function storedValue(group, key) {
        const reader = createTemporaryObject(readerComponent, null, { category: group })
        return reader.value(key)
    }

    function test_firstLoadWritesEveryDefault_data() {
        return [
            { tag: "windowVisibility", value: 2 },
            { tag: "deviceId", value: -2 },
            { tag: "autoCloseImages", value: false },
            { tag: "preferencesTab", value: 0 },
            { tag: "autopilotSubjectType", value: "Subject" },
            { tag: "autopilotFaceDetect", value: "auto" },
            { tag: "autopilotFaceStrength", value: 80 },
            { tag: "autopilotUpscalingType", value: "auto" },
            { tag: "autopilotUpscalingFactor", value: 2 },
            { tag: "aiBrush", value: true },
            { tag: "maskOverlayOpacity", value: 0.5 },
            { tag: "lensCorrectionEnabled", value: true },
            { tag: "savePrefix", value: "" },
            { tag: "saveSuffix", value: "-varnel" },
            { tag: "saveAppendFilters", value: true },
            { tag: "saveAllowOverwrite", value: false },
            { tag: "saveFolderValue", value: "preserve" },
            { tag: "saveImageFormat", value: "preserve" },
            { tag: "saveJpegQuality", value: 95 },
            { tag: "savePngCompression", value: 2 },
            { tag: "savePngBitDepth", value: "16" },
            { tag: "saveTiffCompression", value: "zip" },
            { tag: "saveTiffBitDepth", value: "16" },
            { tag: "lastViewMode", value: 2 },
            { tag: "trackAllowSendingImages", value: true },
            { tag: "allowEventTracking", value: true },
            { tag: "promptRawLRC", value: true },
        ]
    }

    function test_firstLoadWritesEveryDefault(data) {
        const group = freshGroup()
        const store = createTemporaryObject(storeComponent, null, { category: group })
        compare(store[data.tag], data.value)
        store.destroy()
        wait(0)
        // Written to the native store on load, in a form its readers convert back to the value.
        const stored = storedValue(group, data.tag)
        verify(stored !== undefined, "missing key " + data.tag)
        compare(String(stored), String(data.value))
    }

    function test_structuredDefaults() {
        const group = freshGroup()
        const store = createTemporaryObject(storeComponent, null, { category: group })
        compare(store.windowGeometry, Qt.rect(0, 0, 0, 0))
        compare(store.recentFiles, [])
        compare(store.autopilotSharpenBlurs, ["medium", "high"])
        compare(store.maskOverlayColor, Qt.color("red"))
        compare(store.snoozeUpdateDialogUntil.getTime(), new Date(1970, 0, 1, 0, 0, 0).getTime())
        compare(store.outputFolderList, [{ "text": "Original Folder", "value": "preserve" },
                                         { "text": "Browse...", "value": "browse" }])
        store.destroy()
        wait(0)
        compare(storedValue(group, "autopilotSharpenBlurs"), ["medium", "high"])
    }

    function test_uniqueIdIsGeneratedOnceAndKept() {
        const group = freshGroup()
        const first = createTemporaryObject(storeComponent, null, { category: group })
        const id = first.uniqueId
        verify(id.length >= 32, id)
        first.destroy()
        wait(0)
        const second = createTemporaryObject(storeComponent, null, { category: group })
        compare(second.uniqueId, id)
        const other = createTemporaryObject(storeComponent, null, { category: freshGroup() })
        verify(other.uniqueId !== id)
    }

    function test_pruningKeepsFixedEntriesAndExistingFolders() {
        const group = freshGroup()
        const existing = testSupport.settingsFolder
        const gone = existing + "/no-such-folder"
        loadAndClose(group, {
            outputFolderList: [
                { "text": existing, "value": existing },
                { "text": gone, "value": gone },
                { "text": "Original Folder", "value": "preserve" },
                { "text": "Browse...", "value": "browse" }
            ],
            recentFiles: [existing, gone]
        })

        const store = createTemporaryObject(storeComponent, null, { category: group })
        compare(store.outputFolderList.map(entry => entry.value), [existing, "preserve", "browse"])
        // Recent files are pruned by the window at start, not by the store on load.
        compare(store.recentFiles.length, 2)
        store.pruneRecentFiles()
        compare(store.recentFiles, [existing])
    }
}
