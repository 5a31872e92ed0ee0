import QtQuick
import QtTest
import VImageIO
import VImageSettings
import pixelorn

// The whole window in plug-in mode: the test plays the host with the shell's fake integration,
// reading the handed-over files with the real reader and answering saves.
TestCase {
    id: testCase
    name: "HostWindow"
    when: windowShown

    // Two pictures of different sizes, so their Autopilot settings differ.
    Rectangle { id: wide; width: 160; height: 100; gradient: Gradient { GradientStop { position: 0; color: "teal" } GradientStop { position: 1; color: "orange" } } }
    Rectangle { id: tall; width: 90; height: 140; gradient: Gradient { GradientStop { position: 0; color: "navy" } GradientStop { position: 1; color: "gold" } } }

    // The host's reader: what the window asks to read arrives as the host's image map.
    VImageReader {
        id: hostReader
        onImagedataChanged: {
            if (!imagedata.filepath)
                return
            vIntegrations.imagedata = imagedata
            vIntegrations.pluginImageLoaded(imagedata.filepath, imagedata)
        }
    }

    Connections {
        target: vIntegrations
        function onLoadImage(id, isExportingRaw) {
            hostReader.applyCameraProfile = !isExportingRaw
            hostReader.filepath = ""
            hostReader.filepath = id
        }
    }

    SignalSpy { id: saves; target: vIntegrations; signalName: "saveImage" }
    SignalSpy { id: storedSettings; target: vIntegrations; signalName: "saveSettings" }

    function createWindow() {
        const component = Qt.createComponent("qrc:/pixelorn/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = createTemporaryObject(component, null)
        verify(window)
        return window
    }

    function picture(item, name) {
        const path = testSupport.settingsFolder + "/" + name
        grabImage(item).save(path)
        return path
    }

    function autopilotDone(window) {
        const controls = window.controlState.currentControls
        return !!controls && controls.autoPilot === VImageSettings.On
    }

    function init() {
        // The engine's model descriptions, so the export knows which settings enhance.
        const models = Qt.resolvedUrl("../../../../platform/filterworks/models").toString()
        appContext.modelDirectory = models.replace(/^file:\/\//, "")
        vIntegrations.isPluginMode = true
        saves.clear()
        storedSettings.clear()
    }

    function cleanup() {
        appContext.modelDirectory = ""
        vIntegrations.isPluginMode = false
        vIntegrations.isSilent = false
        vIntegrations.imagedata = {}
        vIntegrations.currentImage = ""
        hostReader.filepath = ""
    }

    function test_exportGoesBackToTheHost_data() {
        return [
            { tag: "every image saved", failure: "", closes: true },
            { tag: "one save failed", failure: "disk full", closes: false },
        ]
    }

    function test_exportGoesBackToTheHost(data) {
        const window = createWindow()
        const first = picture(wide, "first.png")
        const second = picture(tall, "second.png")
        vIntegrations.pluginImagesAdded([first, second], false)
        compare(window.controlState.loadedImages, [first, second])
        compare(vIntegrations.currentImage, first)
        tryVerify(() => autopilotDone(window), 60000)
        compare(window._state.imageData.filepath, first)

        findChild(window.contentItem, "rightPanel").saveRequested()
        verify(window.saveDialog.visible)
        // Every open image goes back to its own file.
        const model = window.imageExporter.exportModel
        compare(model.count, 2)
        compare([model.get(0).inputFile, model.get(0).filename], [first, first])
        compare([model.get(1).inputFile, model.get(1).filename], [second, second])
        compare(model.get(1).oiioOptions.format, window.saveDialog.getOiioOptions("png").format)

        // The first image is saved as shown, the second once it has been read and processed.
        tryCompare(saves, "count", 2, 60000)
        for (const [index, path] of [[0, first], [1, second]]) {
            const call = saves.signalArguments[index]
            compare([call[1], call[2], call[3].filepath], [path, path, path])
            verify(call[0] !== undefined && call[0] !== null)
        }
        compare(window.controlState.currentImage, second)

        // The host acknowledges the first save while the second image is current: it stores the
        // first image's settings.
        vIntegrations.pluginImageSaved(first, first)
        compare(storedSettings.count, 1)
        compare(storedSettings.signalArguments[0][0], first)
        compare(JSON.stringify(storedSettings.signalArguments[0][1]), JSON.stringify(window.controlState.getControls(0)))
        verify(JSON.stringify(window.controlState.getControls(0)) !== JSON.stringify(window.controlState.getControls(1)))
        compare(model.get(0).status, "Done")

        if (data.failure)
            vIntegrations.pluginImageSavingError(second, data.failure)
        else
            vIntegrations.pluginImageSaved(second, second)
        tryCompare(window.imageExporter, "status", ImageExporter.Status.Finished)
        // The finished export is handled once the queue has settled, later in this pass.
        wait(0)
        tryCompare(window, "visible", !data.closes)
        if (data.failure) {
            compare(model.get(1).status, "Error: " + data.failure)
            verify(window.saveDialog.visible)
        }
    }

    function test_aSilentHostGetsItsImageBackWhenAutopilotFinishes() {
        vIntegrations.isSilent = true
        const window = createWindow()
        const only = picture(wide, "silent.png")
        vIntegrations.pluginImagesAdded([only], false)
        tryCompare(saves, "count", 1, 60000)
        verify(window._state.isSaving)
        compare(saves.signalArguments[0][2], only)
        vIntegrations.pluginImageSaved(only, only)
        tryCompare(window, "visible", false)
    }
}
