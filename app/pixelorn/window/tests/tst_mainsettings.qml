import QtQuick
import QtTest
import Qt.labs.settings
import ListSettings
import StoredPreferences
import VImageUtils
import OSUtils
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

    ListSettings { id: lists }
    StoredPreferences { id: preferences }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Every case starts from empty native settings.
    function init() {
        testSupport.clearSettings()
    }

    // Loads a store, applies `changes` and closes it again, which writes what it holds.
    function loadAndClose(changes) {
        const store = createTemporaryObject(storeComponent, null)
        for (const key in changes || {})
            store[key] = changes[key]
        store.destroy()
        wait(0)
    }

    // A fresh settings object over the same native file, so what it reads is what was written.
    function storedValue(key) {
        const reader = createTemporaryObject(readerComponent, null)
        return reader.value(key)
    }

    // Stores each value as text, as a hand-edited settings file holds it.
    function storeTexts(texts) {
        const writer = createTemporaryObject(readerComponent, null)
        for (const key in texts)
            writer.setValue(key, texts[key])
        writer.destroy()
        wait(0)
    }

    function test_badStoredValuesReadAsTheDefault_data() {
        return [
            { tag: "strength abc", texts: { autopilotFaceStrength: "abc" }, key: "autopilotFaceStrength", value: 80 },
            { tag: "strength 2.7", texts: { autopilotFaceStrength: "2.7" }, key: "autopilotFaceStrength", value: 80 },
            { tag: "strength 500", texts: { autopilotFaceStrength: "500" }, key: "autopilotFaceStrength", value: 80 },
            { tag: "strength -7", texts: { autopilotFaceStrength: "-7" }, key: "autopilotFaceStrength", value: 80 },
            { tag: "strength 35", texts: { autopilotFaceStrength: "35" }, key: "autopilotFaceStrength", value: 35 },
            { tag: "scale factor abc", texts: { autopilotUpscalingType: "scale", autopilotUpscalingFactor: "abc" },
              key: "autopilotUpscalingFactor", value: 2 },
            { tag: "scale factor 3", texts: { autopilotUpscalingType: "scale", autopilotUpscalingFactor: "3" },
              key: "autopilotUpscalingFactor", value: 2 },
            { tag: "width 3840", texts: { autopilotUpscalingType: "width", autopilotUpscalingFactor: "3840" },
              key: "autopilotUpscalingFactor", value: 3840 },
            { tag: "close 7", texts: { autoCloseImages: "7" }, key: "autoCloseImages", value: false },
            { tag: "close maybe", texts: { autoCloseImages: "maybe" }, key: "autoCloseImages", value: false },
            { tag: "brush empty", texts: { aiBrush: "" }, key: "aiBrush", value: true },
            { tag: "lens false", texts: { lensCorrectionEnabled: "false" }, key: "lensCorrectionEnabled", value: false },
            { tag: "faces banana", texts: { autopilotFaceDetect: "banana" }, key: "autopilotFaceDetect", value: "auto" },
            { tag: "subject Robot", texts: { autopilotSubjectType: "Robot" }, key: "autopilotSubjectType", value: "Subject" },
            { tag: "upscaling custom", texts: { autopilotUpscalingType: "custom" }, key: "autopilotUpscalingType",
              value: "auto" },
        ]
    }

    // The window and the batch tool read a stored value alike, and after a restart the window
    // still reads it so (a bad value is not kept to be saved back unchanged).
    function test_badStoredValuesReadAsTheDefault(data) {
        storeTexts(data.texts)
        compare(preferences.readAll()[data.key], data.value, "batch")
        loadAndClose()
        const store = createTemporaryObject(storeComponent, null)
        compare(store[data.key], data.value, "window")
        compare(preferences.readAll()[data.key], data.value, "batch after the window")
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
        const store = createTemporaryObject(storeComponent, null)
        compare(store[data.tag], data.value)
        store.destroy()
        wait(0)
        // Written to the native store on load, in a form its readers convert back to the value.
        const stored = storedValue(data.tag)
        verify(stored !== undefined, "missing key " + data.tag)
        compare(String(stored), String(data.value))
    }

    function test_structuredDefaults() {
        const store = createTemporaryObject(storeComponent, null)
        compare(store.windowGeometry, Qt.rect(0, 0, 0, 0))
        compare(store.recentFiles, [])
        compare(store.autopilotSharpenBlurs, ["medium", "high"])
        compare(store.maskOverlayColor, Qt.color("red"))
        compare(store.snoozeUpdateDialogUntil.getTime(), new Date(1970, 0, 1, 0, 0, 0).getTime())
        const defaultFolders = [{ "text": "Original Folder", "value": "preserve" },
                                { "text": "Browse...", "value": "browse" }]
        compare(store.outputFolderList, defaultFolders)
        store.destroy()
        wait(0)
        // Lists are stored as the JSON text that batch mode and the dialogs read.
        compare(storedValue("autopilotSharpenBlurs"), '["medium","high"]')
        compare(lists.read("autopilotSharpenBlurs", []), ["medium", "high"])
        compare(lists.read("recentFiles", ["absent"]), [])
        compare(lists.read("outputFolderList", []), defaultFolders)
    }

    function test_listsSurviveARestart() {
        loadAndClose({ recentFiles: ["/a.jpg"], autopilotSharpenBlurs: [] })
        const store = createTemporaryObject(storeComponent, null)
        compare(store.recentFiles, ["/a.jpg"])
        compare(store.autopilotSharpenBlurs, [])

        // A dialog that writes a list itself is followed after a reload.
        lists.write("autopilotSharpenBlurs", ["low"])
        store.reloadLists()
        compare(store.autopilotSharpenBlurs, ["low"])

        // Lists the store already holds are not assigned, and so not written, again.
        const spy = createTemporaryObject(spyComponent, null, { target: store, signalName: "recentFilesChanged" })
        store.reloadLists()
        compare(spy.count, 0)
    }

    function test_sharpenBlursKeepKnownLevelsInOrder() {
        lists.write("autopilotSharpenBlurs", ["high", "bogus", "low", "low"])
        const store = createTemporaryObject(storeComponent, null)
        compare(store.autopilotSharpenBlurs, ["low", "high"])
        compare(lists.read("autopilotSharpenBlurs", []), ["low", "high"], "written back as read")

        lists.write("autopilotSharpenBlurs", ["medium", "bogus"])
        store.reloadLists()
        compare(store.autopilotSharpenBlurs, ["medium"])
    }

    function test_uniqueIdIsGeneratedOnceAndKept() {
        const first = createTemporaryObject(storeComponent, null)
        const id = first.uniqueId
        verify(id.length >= 32, id)
        first.destroy()
        wait(0)
        const second = createTemporaryObject(storeComponent, null)
        compare(second.uniqueId, id)
        second.destroy()
        wait(0)
        testSupport.clearSettings()
        const fresh = createTemporaryObject(storeComponent, null)
        verify(fresh.uniqueId !== id)
    }

    function test_pruningKeepsFixedEntriesAndExistingFolders() {
        const existing = testSupport.settingsFolder
        const gone = existing + "/no-such-folder"
        loadAndClose({
            outputFolderList: [
                { "text": existing, "value": existing },
                { "text": gone, "value": gone },
                { "text": "Original Folder", "value": "preserve" },
                { "text": "Browse...", "value": "browse" }
            ],
            recentFiles: [existing, gone]
        })

        const store = createTemporaryObject(storeComponent, null)
        compare(store.outputFolderList.map(entry => entry.value), [existing, "preserve", "browse"])
        compare(lists.read("outputFolderList", []).length, 3)
        // Recent files are pruned by the window at start, not by the store on load.
        compare(store.recentFiles.length, 2)
        store.pruneRecentFiles()
        compare(store.recentFiles, [existing])
        compare(lists.read("recentFiles", []), [existing])
    }
}
