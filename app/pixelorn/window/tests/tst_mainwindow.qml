import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import QtTest
import Qt.labs.settings
import ListSettings
import VImageSettings
import VImageUtils
import pixelorn
import "../recentFiles.js" as RecentFiles
import "../usageEvents.js" as UsageEvents
import "../rawOrigin.js" as RawOrigin
import "../startSize.js" as StartSize

// The window's start-up, frame and closing, with the shell's fakes.
TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    // Two pictures whose parts differ in colour, so a crop, or one image's crop or result on the
    // other, shows in what is written; and a written picture read back, stretched to a small square.
    Window {
        id: pictures
        width: 400
        height: 120
        visible: true

        Row {
            id: halves
            Rectangle { width: 80; height: 120; color: "teal" }
            Rectangle { width: 80; height: 120; color: "orange" }
        }
        Grid {
            id: quarters
            x: 180
            columns: 2
            Rectangle { width: 60; height: 60; color: "red" }
            Rectangle { width: 60; height: 60; color: "green" }
            Rectangle { width: 60; height: 60; color: "blue" }
            Rectangle { width: 60; height: 60; color: "gold" }
        }
        Image {
            id: readBack
            x: 320
            width: 40
            height: 40
            sourceSize: Qt.size(40, 40)
            cache: false
        }
    }
    VImageUtils { id: utils }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: readerComponent
        Settings {}
    }

    function createWindow() {
        const component = Qt.createComponent("qrc:/pixelorn/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = createTemporaryObject(component, null)
        verify(window)
        return window
    }

    // Opens a real picture (a grab of the window itself), so its read succeeds.
    function openImage(window, name) {
        const path = testSupport.settingsFolder + "/" + (name || "photo.png")
        grabImage(window.contentItem).save(path)
        const before = window.controlState.loadedImages.length
        window.controlState.loadImages([path])
        compare(window.controlState.loadedImages.length, before + 1)
        tryCompare(window.imageReader, "loading", false)
        compare(window.imageReader.error, "")
        return path
    }

    function test_startUpShowsTheWelcomeSlotAndStartsTheHost() {
        const starts = vIntegrations.startCount
        const window = createWindow()
        verify(window.visible)
        compare(vIntegrations.startCount, starts + 1)
        compare(window.minimumWidth, 1280)
        compare(window.minimumHeight, 720)
        verify(findChild(window.contentItem, "welcomeScreen").active)
        verify(!findChild(window.contentItem, "visibleControls").visible)
        verify(findChild(window.contentItem, "titleBar").item instanceof WinTitleBar)
        verify(findChild(window.contentItem, "resizeHandles").active)

        verify(findChild(window.contentItem, "welcomeScreen").item instanceof WelcomeScreen)

        openImage(window)
        verify(!findChild(window.contentItem, "welcomeScreen").active)
        verify(findChild(window.contentItem, "visibleControls").visible)
    }

    function test_theRightPanelsSaveOpensTheExport() {
        const window = createWindow()
        openImage(window)
        verify(!window._state.isSaving)
        findChild(window.contentItem, "rightPanel").saveRequested()
        verify(window._state.isSaving)
        verify(window.saveDialog.visible)
        compare(window.imageExporter.status, ImageExporter.Status.NotStarted)
        verify(!window._state.isExporting)
    }

    function test_theEditingPaneFramesItsViews() {
        const window = createWindow()
        openImage(window)
        const preview = findChild(window.contentItem, "previewPanel")
        const panel = findChild(window.contentItem, "rightPanel")
        const navigatorArea = findChild(window.contentItem, "navigatorArea")
        const strip = findChild(window.contentItem, "openFilesView")
        verify(preview.visible)
        verify(panel.visible)
        compare(panel.width, 300)
        compare(navigatorArea.height, 200)
        compare(preview.navigator.parent, navigatorArea)
        compare(panel.y, navigatorArea.y + 200)
        verify(findChild(panel, "cropControls") instanceof CropControls)
        // The read image reaches the engine, the preview and the panel.
        verify(!window._state.isLoading)
        compare(window._state.imageData.filepath, window.controlState.currentImage)
        verify(!findChild(window.contentItem, "loadingIndicator").visible)

        // One image: no strip. A second one opens it, 80 high without a scroll bar.
        verify(!strip.visible)
        openImage(window, "second.png")
        verify(strip.visible)
        compare(strip.height, strip.scrollBarVisible ? 96 : 80)
        const column = findChild(window.contentItem, "previewColumn")
        tryVerify(() => column.height > 0 && preview.height + strip.height === column.height)

        // Only a crop smaller than the whole image counts as cropped.
        compare(window.controlState.totalCropped(), 0)
        window.controlState.setCropRoi(Qt.rect(0, 0, 1, 1))
        compare(window.controlState.totalCropped(), 0)
        window.controlState.setCropRoi(Qt.rect(0.1, 0, 0.5, 1))
        compare(window.controlState.totalCropped(), 1)
    }

    function test_cropFlowThroughTheWindow() {
        const window = createWindow()
        openImage(window)
        const panel = findChild(window.contentItem, "rightPanel")
        const preview = findChild(window.contentItem, "previewPanel")
        const scaling = findChild(window.contentItem, "scalingFrame").children[0]
        // A rectangle left over from drawing on another image.
        window._private.cropRect = Qt.rect(0, 0, 0.2, 0.2)

        scaling.cropClicked()
        verify(window._state.isCropping)
        verify(window._state.isRefining)
        compare(window._private.cropRect, Qt.rect(0, 0, 1, 1))
        // The reader shows the whole image while cropping.
        compare(window.imageReader.cropRect, Qt.rect(0, 0, 0, 0))

        preview.cropRectUpdated(Qt.rect(0.25, 0, 0.5, 1))
        compare(window._private.cropRect, Qt.rect(0.25, 0, 0.5, 1))
        findChild(panel, "primaryRefineButton").clicked()
        verify(!window._state.isCropping)
        compare(window._state.currentCropRect, Qt.rect(0.25, 0, 0.5, 1))
        compare(window.imageReader.cropRect, Qt.rect(0.25, 0, 0.5, 1))
        compare(window.controlState.totalCropped(), 1)

        // Cancelling a second crop keeps the applied one.
        scaling.cropClicked()
        compare(window._private.cropRect, Qt.rect(0.25, 0, 0.5, 1))
        findChild(panel, "cancelRefineButton").clicked()
        compare(window._state.currentCropRect, Qt.rect(0.25, 0, 0.5, 1))
    }

    // A selection dragged down to nothing keeps one pixel of the image, and Apply Crop crops to it:
    // the image is not read whole again.
    function test_aSelectionDraggedToNothingStillCrops() {
        const window = createWindow()
        window.controlState.loadImages([picture(halves, "narrow-crop.png")])
        tryVerify(() => window._state.imageData.image && !window.imageReader.loading, 60000)
        findChild(window.contentItem, "scalingFrame").children[0].cropClicked()
        const selector = findChild(window.contentItem, "cropSelector")
        const overlay = selector.parent
        tryVerify(() => overlay.visible && selector.width > 0 && selector.height > 0)
        verify(overlay.width / 160 > 1, "one image pixel is wider than a view pixel")

        const edge = findChild(selector, "rightEdge")
        mouseDrag(edge, edge.width / 2, edge.height / 2, -selector.width - 40, 0)
        verify(selector.width * 160 / overlay.width >= 1 - 1e-9, selector.width)
        verify(selector.height * 120 / overlay.height >= 1 - 1e-9, selector.height)

        findChild(findChild(window.contentItem, "rightPanel"), "primaryRefineButton").clicked()
        const crop = window._state.currentCropRect
        verify(Math.trunc(crop.width * 160) >= 1 && Math.trunc(crop.height * 120) >= 1, crop)
        tryVerify(() => utils.imageSize(window._state.imageData.image).width < 160, 60000)
        verify(utils.imageSize(window._state.imageData.image).width >= 1)
        window.mainSettings.recentFiles = []
    }

    function test_lightroomNoticeShowsOncePerRun() {
        const window = createWindow()
        openImage(window)
        const notice = findChild(window.contentItem, "lightroomNotice")
        verify(!notice.visible)
        vIntegrations.pluginDisplayName = "Adobe Lightroom Classic"
        vIntegrations.isPluginMode = true
        vIntegrations.imagedata = { metadata: { "XMP:RawFileName": "IMG_1.CR2" } }
        verify(notice.visible)
        verify(window._private.lightroomNoticeShown)
        // The picture of the host's menu exists on every platform.
        const menuPicture = findChild(notice, "menuPicture")
        tryCompare(menuPicture, "status", Image.Ready)
        appContext.isMac = true
        tryCompare(menuPicture, "status", Image.Ready)
        verify(String(menuPicture.source).endsWith("pie-mac.png"))

        // Once shown and closed, it stays closed for the rest of the run.
        notice.visible = false
        vIntegrations.imagedata = { metadata: { "XMP:RawFileName": "IMG_2.CR2" }, uid: "again" }
        verify(!notice.visible)
    }

    function test_lightroomNoticeRule_data() {
        return [
            { tag: "raw from Lightroom", host: "Adobe Lightroom Classic", prompt: true, wanted: true },
            { tag: "other host", host: "Capture One", prompt: true, wanted: false },
            { tag: "turned off", host: "Adobe Lightroom Classic", prompt: false, wanted: false },
            { tag: "supported camera", host: "Adobe Lightroom Classic", prompt: true, model: "NIKON Z 9", wanted: false },
        ]
    }

    function test_lightroomNoticeRule(data) {
        const metadata = data.model ? { "EXIF:Model": data.model } : {}
        compare(RawOrigin.wantsLightroomNotice(data.host, data.prompt, metadata), data.wanted)
    }

    function test_rawOrigin() {
        const raws = ["cr2", "nef", "dng"]
        verify(RawOrigin.isFromRaw({ "XMP:RawFileName": "a.CR2" }, raws))
        // A raw name that is not a RAW file falls back to the preserved name.
        verify(RawOrigin.isFromRaw({ "XMP:RawFileName": "a.tif", "XMP:PreservedFileName": "a.nef" }, raws))
        verify(!RawOrigin.isFromRaw({ "XMP:PreservedFileName": "a" }, raws))
        verify(!RawOrigin.isFromRaw(undefined, raws))
    }

    // The engine and the editing flow take the same read: Autopilot runs on the new image, so its
    // answer is taken for it.
    function test_eachNewImageGetsItsOwnAutopilot() {
        const window = createWindow()
        const autopilotDone = () => window.controlState.currentControls.autoPilot === VImageSettings.On
        for (const name of ["first.png", "second.png"]) {
            const path = openImage(window, name)
            compare(window._state.imageData.filepath, path)
            tryVerify(autopilotDone, 60000)
        }
        // The other tests start without remembered files.
        window.mainSettings.recentFiles = []
    }

    function test_startSize_data() {
        return [
            { tag: "full HD", available: Qt.size(1920, 1050), size: Qt.size(1536, 840) },
            { tag: "tall", available: Qt.size(1280, 1024), size: Qt.size(1280, 819) },
            { tag: "small", available: Qt.size(1366, 768), size: Qt.size(1280, 720) },
            { tag: "unknown", available: Qt.size(0, 0), size: Qt.size(1280, 720) },
        ]
    }

    function test_startSize(data) {
        compare(StartSize.startSize(data.available, Qt.size(1280, 720)), data.size)
    }

    function settled(window) {
        const controls = window.controlState.currentControls
        return controls.autoPilot === VImageSettings.On && window.imageReader.loading === false
               && findChild(window.contentItem, "rightPanel").imageWriter.filesBeingEstimated.length === 0
    }

    // The estimate is of the output the current settings give: it follows a later change of the
    // output size, Autopilot's included, in the panel and in the export queue.
    function test_theSizeEstimateFollowsTheOutputSize() {
        const window = createWindow()
        const panel = findChild(window.contentItem, "rightPanel")
        const scaling = findChild(window.contentItem, "scalingFrame").children[0]
        const estimates = createTemporaryObject(spyComponent, testCase,
                                                { target: panel.imageWriter, signalName: "fileSizeEstimated" })
        const path = openImage(window)
        tryVerify(() => settled(window) && estimates.count > 0, 60000)
        const estimate = estimates.signalArguments[estimates.count - 1][3]
        verify(estimate > 0)
        const autopilotScale = window.controlState.currentControls.Enhance.params.scale
        verify(autopilotScale > 1, "Autopilot enlarges so small a picture")
        fuzzyCompare(scaling.fileSize, estimate * autopilotScale * autopilotScale, 1)

        // Settings written after the estimate, as a late Autopilot answer writes them.
        window.controlState.setParam("Enhance", "scale", 1)
        fuzzyCompare(scaling.fileSize, estimate, 1)
        window.controlState.setParam("Enhance", "scale", autopilotScale)
        fuzzyCompare(scaling.fileSize, estimate * autopilotScale * autopilotScale, 1)

        const frame = findChild(window.contentItem, "regionFrame")
        verify(frame.visible)
        window._private.showSaveDialog()
        // The navigator is empty behind the dialog: no frame of a region is drawn.
        verify(!frame.visible)
        const row = findChild(window.saveDialog, "queueList").itemAtIndex(0)
        fuzzyCompare(row.fileSize, estimate * autopilotScale * autopilotScale, 1)
        window.controlState.setParam("Enhance", "scale", 2)
        fuzzyCompare(row.fileSize, estimate * 4, 1)
        window.saveDialog.hide()
    }

    // At the start-up size the right panel's sections scroll, so the Upscale box at their end can
    // be reached.
    function test_theRightPanelScrollsToItsEnd() {
        const window = createWindow()
        openImage(window)
        tryVerify(() => settled(window), 60000)
        compare(window.height, 720)
        const scroll = findChild(window.contentItem, "scroll")
        const frame = findChild(window.contentItem, "scalingFrame")
        const view = scroll.contentItem
        verify(view.contentHeight > view.height)
        verify(findChild(scroll, "panelScrollBar").size < 1)
        verify(frame.mapToItem(scroll, 0, frame.height).y > scroll.height, "the Upscale box is out of view at first")
        view.contentY = view.contentHeight - view.height
        verify(frame.mapToItem(scroll, 0, 0).y >= 0)
        verify(frame.mapToItem(scroll, 0, frame.height).y <= scroll.height)
    }

    // At the start-up size every text fits its control and matches the labels around it, and the
    // open-files strip shows its thumbnails whole.
    function test_theEditingPaneFitsItsTexts() {
        const window = createWindow()
        openImage(window)
        openImage(window, "second.png")
        tryVerify(() => settled(window), 60000)
        const panel = findChild(window.contentItem, "rightPanel")
        const fits = control => control.contentItem.implicitWidth <= control.availableWidth
        // The buttons' text has the labels' size, whatever the application's font.
        const label = findChild(panel, "statusLabel")
        window.controlState.setParams("Enhance", { "scale": 4, "mode": "scale" })
        for (const name of ["scaleButton1x", "scaleButton2x", "scaleButton4x", "scaleButtonMax"]) {
            const button = findChild(panel, name)
            verify(button.visible, name)
            compare(button.font.pointSize, label.font.pointSize, name)
            verify(fits(button), name + ": " + button.contentItem.implicitWidth + " > " + button.availableWidth)
        }

        vIntegrations.pluginDisplayName = "Adobe Lightroom Classic"
        vIntegrations.isPluginMode = true
        const save = findChild(panel, "saveButton")
        compare(save.text, "Save 2 Images to Adobe Lightroom Classic")
        verify(save.contentItem.contentWidth <= save.availableWidth, save.contentItem.contentWidth + " > " + save.availableWidth)
        verify(save.leftPadding >= 12 && save.rightPadding >= 12)

        compare(findChild(panel, "resetButton").font.pointSize, label.font.pointSize)
        compare(save.font.pointSize, label.font.pointSize)

        const strip = findChild(window.contentItem, "openFilesView")
        const list = findChild(strip, "list")
        tryVerify(() => list.itemAtIndex(1) !== null)
        for (let i = 0; i < 2; ++i) {
            const cell = list.itemAtIndex(i)
            const bottom = cell.mapToItem(window.contentItem, 0, cell.height).y
            verify(bottom <= list.mapToItem(window.contentItem, 0, list.height).y, "cell " + i + " is cut by the strip")
            verify(bottom <= window.height, "cell " + i + " is cut by the window")
        }
    }

    // Return, Enter and Escape end an edit in the window's fields and hand the keys back to the
    // window, so Space reaches it again; a value committed with Return is the one a later bad edit
    // goes back to.
    function test_finishingAnEditHandsTheKeysBack() {
        const window = createWindow()
        openImage(window)
        findChild(window.contentItem, "autoPilotControls").openRefineMode("subject")
        const subject = findChild(window.contentItem, "subjectControls")
        const overlay = findChild(subject, "overlayColor")
        const feathering = findChild(subject, "feathering")
        const fields = {
            "slider": findChild(feathering, "textBox"),
            "number": findChild(findChild(overlay, "percentField"), "field"),
            "hex": findChild(overlay, "hexField"),
        }
        const infoBox = findChild(window.contentItem, "infoBox")
        tryVerify(() => infoBox.height === subject.implicitHeight)
        for (const name in fields) {
            for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape]) {
                const tag = name + " " + key
                mouseClick(fields[name])
                verify(fields[name].activeFocus, tag)
                keyClick(key)
                verify(!fields[name].activeFocus, tag)
                keyPress(Qt.Key_Space)
                verify(window._state.spaceKeyHeld, tag)
                keyRelease(Qt.Key_Space)
                verify(!window._state.spaceKeyHeld, tag)
            }
        }

        window._private.showSaveDialog()
        const quality = findChild(window.saveDialog, "jpegSlider")
        const box = findChild(quality, "textBox")
        const format = findChild(window.saveDialog, "formatBox")
        format.currentIndex = format.indexOfValue("jpeg")
        waitForRendering(window.saveDialog)
        mouseClick(box)
        keyClick("3")
        keyClick("0")
        keyClick(Qt.Key_Return)
        compare(quality.value, 30)
        mouseClick(box)
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)   // "0": below the lowest quality
        keyClick(Qt.Key_Escape)
        compare(quality.value, 30)
        compare(box.text, "30")
        window.saveDialog.hide()
    }

    function test_closingWithoutImagesAsksNothingAndStoresTheFrame() {
        const window = createWindow()
        window.close()
        verify(!window.visible)
        // No prompt was made.
        compare(window._private.exitWarningPrompt, null)
        const reader = createTemporaryObject(readerComponent, null)
        verify(reader.value("windowGeometry") !== undefined)
        compare(Number(reader.value("windowVisibility")), Window.Windowed)
    }

    // A frame larger than the screen shrinks to it and comes back onto it, title bar included.
    function test_aShrunkFrameStaysOnTheScreen_data() {
        return [
            { tag: "off to the left", x: -2000, y: 10, width: 5000, height: 300, oversized: ["width"] },
            { tag: "above", x: 10, y: -2000, width: 300, height: 5000, oversized: ["height"] },
            { tag: "past the bottom right", x: 600, y: 600, width: 5000, height: 5000,
              oversized: ["width", "height"] },
        ]
    }

    function test_aShrunkFrameStaysOnTheScreen(data) {
        const window = createWindow()
        window.x = data.x
        window.y = data.y
        window.width = data.width
        window.height = data.height
        for (const dimension of data.oversized)
            ignoreWarning("Somehow window size got above maximum " + dimension)
        window.showMinimized()
        window.showNormal()
        tryVerify(() => window.width <= window.maximumWidth && window.height <= window.maximumHeight)
        const screen = window.screen
        verify(window.x >= screen.virtualX && window.x + window.width <= screen.virtualX + screen.width,
               "left " + window.x + ", width " + window.width)
        verify(window.y >= screen.virtualY && window.y + window.height <= screen.virtualY + screen.height,
               "top " + window.y + ", height " + window.height)
    }

    // Summed brightness of a grid of the window's pixels.
    function brightness(window) {
        const image = grabImage(window.contentItem)
        let sum = 0
        for (let x = 10; x < image.width; x += 97)
            for (let y = 10; y < image.height; y += 89) {
                const p = image.pixel(x, y)
                sum += p.r + p.g + p.b
            }
        return sum
    }

    function test_closingWithAnImageAsksFirst() {
        const window = createWindow()
        openImage(window)
        waitForRendering(window.contentItem)
        const before = brightness(window)
        window.close()
        verify(window.visible)
        const prompt = window._private.exitWarningPrompt
        verify(prompt.visible)
        // The window stays visible, dimmed, behind the prompt.
        tryCompare(prompt, "opened", true)
        waitForRendering(window.contentItem)
        const dimmed = brightness(window) / before
        verify(dimmed > 0.35 && dimmed < 0.65, "dimmed to " + dimmed)
        compare(prompt.text, "Are you sure you want to exit? Any unsaved changes will be lost.")
        compare(macUtils.alerts.length, 0)
        // Drawn in the window in the theme's colours.
        compare(prompt.parent, window.contentItem)
        verify(prompt.background.color.hslLightness < 0.3)
        verify(findChild(prompt.contentItem, "message").color.hslLightness > 0.7)

        // Cancel keeps the window; Close lets it go.
        prompt.buttonClicked(MessageDialog.Cancel, MessageDialog.RejectRole)
        verify(window.visible)
        const close = findChild(prompt.contentItem, "buttonClose")
        compare(close.text, "Close")
        close.clicked()
        verify(!window.visible)
    }

    function test_macAlertAnswers_data() {
        return [
            { tag: "save", answer: 1000, closes: false },
            { tag: "don't save", answer: 1001, closes: true },
            { tag: "cancel", answer: 1002, closes: false },
            { tag: "unexpected", answer: 7, closes: true },
        ]
    }

    function test_macAlertAnswers(data) {
        const window = createWindow()
        openImage(window)
        appContext.isMac = true
        macUtils.answer = data.answer
        window.close()
        compare(window.visible, !data.closes)
        // No prompt was made.
        compare(window._private.exitWarningPrompt, null)
        // "Save" opens the export instead of closing.
        compare(window._state.isSaving, data.answer === 1000)
    }

    function test_currentGpu_data() {
        return [
            { tag: "auto", id: -2, name: "Auto" },
            { tag: "cpu", id: -1, name: "CPU" },
            { tag: "first", id: 0, name: "gpu A" },
            { tag: "last", id: 1, name: "gpu B" },
            { tag: "all", id: 2, name: "All GPUs" },
            { tag: "beyond", id: 3, name: "Invalid" },
        ]
    }

    function test_currentGpu(data) {
        compare(UsageEvents.currentGpu(data.id, ["gpu A", "gpu B"]), data.name)
    }

    function test_imageOpenedData() {
        const paths = ["/a.JPG", "/b.jpg", "/c.jpg", "/d.CR2"]
        const extensionOf = path => path.slice(path.lastIndexOf(".") + 1)
        compare(UsageEvents.imageOpenedData(paths, 6, extensionOf, ["cr2", "nef"]),
                { "images_added": 4, "total_opened": 6, "extensions": { "jpg": 3, "cr2": 1 }, "raws_imported": 1 })
    }

    function test_operatingSystem() {
        compare(UsageEvents.operatingSystem(false, false, "12"), "Linux 12")
        compare(UsageEvents.operatingSystem(true, false, "11"), "Windows 11")
        compare(UsageEvents.operatingSystem(false, true, "14.1"), "MacOS 14.1")
    }

    function test_readErrorClosesTheImage() {
        const window = createWindow()
        const missing = testSupport.settingsFolder + "/missing.jpg"
        window.controlState.loadImages([missing])
        tryVerify(() => window.controlState.loadedImages.length === 0)
        const dialog = window._private.imageReadErrorDlg
        verify(dialog.visible)
        compare(dialog.text, "Cannot open file: " + missing)
        verify(dialog.detailedText !== "")
        dialog.close()
        verify(!dialog.visible)

        // The next failure opens the same dialog again, about its own file.
        const other = testSupport.settingsFolder + "/other.jpg"
        window.controlState.loadImages([other])
        tryVerify(() => dialog.visible)
        compare(window._private.imageReadErrorDlg, dialog)
        compare(dialog.text, "Cannot open file: " + other)
        dialog.close()
    }

    function test_readErrorInPluginModeClosesTheImageOnDismissal() {
        const window = createWindow()
        vIntegrations.isPluginMode = true
        const path = testSupport.settingsFolder + "/hosted.jpg"
        window.controlState.loadImages([path])
        compare(vIntegrations.currentImage, path)
        vIntegrations.loadingError = "Host could not read it"
        const dialog = window._private.imageReadErrorDlg
        verify(dialog.visible)
        compare(dialog.text, "Cannot open file: " + path)
        compare(window.controlState.loadedImages, [path])

        // Dismissing closes the image, and a plug-in window without images closes.
        dialog.buttonClicked(MessageDialog.Close, MessageDialog.RejectRole)
        compare(window.controlState.loadedImages, [])
        verify(!window.visible)
    }

    function test_recentFiles() {
        const earlier = ["/e1", "/e2", "/e3", "/e4", "/e5", "/e6", "/e7", "/e8", "/e9"]
        compare(RecentFiles.withOpened(earlier, ["/n1", "/e5"]),
                ["/n1", "/e5", "/e1", "/e2", "/e3", "/e4", "/e6", "/e7", "/e8", "/e9"])
        compare(RecentFiles.withOpened(undefined, ["/n1"]), ["/n1"])
    }

    function test_windowTitle() {
        const window = createWindow()
        compare(window.title, "Varnel Lumvex 1.2.10")
        openImage(window)
        compare(window.title, "photo.png - Varnel Lumvex 1.2.10")

        // A long name keeps its last 97 characters after "...", 100 in all before the name.
        const longName = "n".repeat(120) + ".png"
        openImage(window, longName)
        const shown = window.title.slice(0, window.title.indexOf("Varnel Lumvex"))
        compare(shown.length, 100)
        compare(shown, "..." + (longName + " - ").slice(-97))
    }

    function test_openingImagesIsRemembered() {
        const window = createWindow()
        window._private.exitWarningShown = true
        openImage(window)
        verify(!window._private.exitWarningShown)
        compare(window.mainSettings.recentFiles.length, 1)
        compare(window.mainSettings.recentFiles[0], testSupport.settingsFolder + "/photo.png")
    }

    function test_startUpPrunesRecentFiles() {
        const kept = testSupport.settingsFolder
        lists.write("recentFiles", [kept + "/gone.jpg", kept])
        const window = createWindow()
        compare(window.mainSettings.recentFiles, [kept])
        compare(lists.read("recentFiles", []), [kept])
    }

    function test_preferencesOpenOnTheAutopilotTabFromThePanel() {
        const window = createWindow()
        openImage(window)
        const loader = findChild(window.contentItem, "preferencesLoader")
        verify(!loader.active)
        findChild(window.contentItem, "rightPanel").openAutoPilotSettings()
        verify(loader.active)
        compare(window.mainSettings.preferencesTab, 1)
        compare(loader.item.preferencesTab, 1)
        loader.item.changePreferencesTab(0)
        compare(window.mainSettings.preferencesTab, 0)
        loader.item.close()
        verify(!loader.active)
    }

    function picture(item, name) {
        const path = testSupport.settingsFolder + "/" + name
        waitForRendering(item)
        grabImage(item).save(path)
        return path
    }

    // Crops the current image through the crop tool of the right panel and applies it.
    function applyCrop(window, rect) {
        findChild(window.contentItem, "scalingFrame").children[0].cropClicked()
        findChild(window.contentItem, "previewPanel").cropRectUpdated(rect)
        findChild(findChild(window.contentItem, "rightPanel"), "primaryRefineButton").clicked()
    }

    // The engine's model descriptions, so the export knows which settings enhance.
    function useEngineModels() {
        const models = Qt.resolvedUrl("../../../../platform/filterworks/models").toString()
        appContext.modelDirectory = models.replace(/^file:\/\//, "")
    }

    function autopilotDone(window) {
        const controls = window.controlState.currentControls
        return !!controls && controls.autoPilot === VImageSettings.On
    }

    // The output size the queue shows for the image at `index`.
    function shownSize(window, index) {
        const params = window.controlState.getControls(index).Enhance.params
        return Qt.size(params.width, params.height)
    }

    // The colour of the written picture at (x, y) of its 40 x 40 reduction.
    function writtenColour(path, x, y) {
        readBack.source = ""
        readBack.source = "file://" + path
        tryCompare(readBack, "status", Image.Ready)
        waitForRendering(readBack)
        return grabImage(readBack).pixel(x, y)
    }

    function near(colour, expected) {
        return Math.abs(colour.r - expected.r) < 0.1 && Math.abs(colour.g - expected.g) < 0.1
                && Math.abs(colour.b - expected.b) < 0.1
    }

    // Two images open, the second cropped to its lower-right quarter: each output has the size
    // the queue shows and its own picture, and the crop reaches no other image. With the cropped
    // image alone, the export of the image shown.
    function test_eachImageExportsItsOwnCrop_data() {
        return [
            { tag: "cropped image alone", withFirst: false },
            { tag: "two images", withFirst: true },
        ]
    }

    function test_eachImageExportsItsOwnCrop(data) {
        useEngineModels()
        const window = createWindow()
        const first = picture(halves, "halves.png")
        const second = picture(quarters, "quarters.png")
        window.controlState.loadImages(data.withFirst ? [first, second] : [second])
        window.controlState.currentIndex = window.controlState.loadedImages.indexOf(second)
        tryVerify(() => window._state.imageData.filepath === second && autopilotDone(window), 60000)

        applyCrop(window, Qt.rect(0.5, 0.5, 0.5, 0.5))
        compare(window._state.currentCropRect, Qt.rect(0.5, 0.5, 0.5, 0.5))
        tryVerify(() => autopilotDone(window), 60000)
        compare(utils.imageSize(window._state.imageData.image), Qt.size(60, 60))
        // The split view asks for a region of the cropped image and shows its result.
        const preview = findChild(window.contentItem, "previewPanel")
        findChild(preview, "previewControls").viewModeChanged(1)
        const shown = () => {
            const result = preview.procResult
            const roi = preview.procRoi
            return !!result && result.uid === window._state.imageData.uid && !utils.isBlankImage(result.image)
                    && result.requestRoi.x === roi.x && result.requestRoi.y === roi.y
                    && result.requestRoi.width === roi.width && result.requestRoi.height === roi.height
        }
        tryVerify(shown, 60000)
        verify(preview.procRoi.width > 0 && preview.procRoi.width <= 60 && preview.procRoi.height <= 60)
        const previewImage = findChild(preview, "previewImage")
        tryVerify(() => previewImage.visible, 60000)
        compare(previewImage.imageSize, utils.imageSize(preview.procResult.image))

        const last = window.controlState.loadedImages.length - 1
        const scale = window.controlState.getControls(last).Enhance.params.scale
        compare(shownSize(window, last), Qt.size(Math.trunc(60 * scale), Math.trunc(60 * scale)))

        findChild(window.contentItem, "rightPanel").saveRequested()
        findChild(window.saveDialog, "saveButton").clicked()
        tryCompare(window.imageExporter, "status", ImageExporter.Status.Finished, 120000)
        const model = window.imageExporter.exportModel
        const outputs = []
        for (let i = 0; i < model.count; ++i) {
            compare(model.get(i).status, "Done", model.get(i).inputFile)
            outputs.push(model.get(i).filename)
            compare(utils.imageSize(outputs[i]), shownSize(window, i), outputs[i])
        }
        // The first image whole: teal on the left, orange on the right.
        if (data.withFirst) {
            compare(shownSize(window, 0).width, Math.trunc(160 * window.controlState.getControls(0).Enhance.params.scale))
            verify(near(writtenColour(outputs[0], 8, 20), Qt.color("teal")))
            verify(near(writtenColour(outputs[0], 32, 20), Qt.color("orange")))
        }
        // The second only its lower-right quarter.
        for (const [x, y] of [[4, 4], [36, 36]])
            verify(near(writtenColour(outputs[last], x, y), Qt.color("gold")), String(writtenColour(outputs[last], x, y)))
        window.mainSettings.recentFiles = []
    }

    // An image that cannot be read, between two that can, fails alone: the image after it is
    // exported with its own Autopilot settings, although the failed read's empty answer arrives
    // once that image is current.
    function test_anUnreadableImageSparesTheNextOnesExport_data() {
        return [{ tag: "without it", unreadable: false }, { tag: "before the last", unreadable: true }]
    }

    function test_anUnreadableImageSparesTheNextOnesExport(data) {
        useEngineModels()
        const window = createWindow()
        const first = picture(halves, "spared-first-" + data.unreadable + ".png")
        const last = picture(quarters, "spared-last-" + data.unreadable + ".png")
        const unreadable = testSupport.settingsFolder + "/gone.jpg"
        window.controlState.loadImages(data.unreadable ? [first, unreadable, last] : [first, last])
        window.controlState.currentIndex = 0
        tryVerify(() => window._state.imageData.filepath === first && autopilotDone(window), 60000)

        findChild(window.contentItem, "rightPanel").saveRequested()
        findChild(window.saveDialog, "saveButton").clicked()
        tryCompare(window.imageExporter, "status", ImageExporter.Status.Finished, 120000)
        const model = window.imageExporter.exportModel
        compare(model.count, window.controlState.loadedImages.length)
        for (let i = 0; i < model.count; ++i) {
            const entry = model.get(i)
            if (entry.inputFile === unreadable) {
                compare(entry.status, "Error: Could not read image")
                continue
            }
            compare(entry.status, "Done", entry.inputFile)
            compare(utils.imageSize(entry.filename), shownSize(window, i), entry.filename)
        }
        const lastIndex = model.count - 1
        verify(shownSize(window, lastIndex).width > 120, String(shownSize(window, lastIndex))) // Autopilot upscaled it
        window.mainSettings.recentFiles = []
    }

    // Opening a recent file ends the refine mode open on the current image, as the open dialog does:
    // the mode's Cancel would otherwise restore the first image's strokes onto the new one.
    function test_openingARecentFileClosesTheRefineMode() {
        useEngineModels()
        const window = createWindow()
        openImage(window, "refined.png")
        const other = picture(quarters, "recent.png")
        tryVerify(() => autopilotDone(window), 60000)
        const strokes = count => Array.from({ length: count }, (_, i) => ({ "points": [i, i + 1], "mode": 0 }))
        window.controlState.setSubjectSettings({ strokes: strokes(2) })
        const panel = findChild(window.contentItem, "rightPanel")
        findChild(panel, "autoPilotControls").openRefineMode("subject")
        verify(window._state.isRefining)
        window.controlState.setSubjectSettings({ strokes: strokes(3) })

        findChild(window, "appMenuHandler").openRecentFile(other)
        tryCompare(window.controlState, "currentImage", other)
        verify(!window._state.isRefining)
        const subject = window.controlState.getControls(1).subjectSettings
        compare(subject && subject.strokes ? subject.strokes.length : 0, 0)
        window.mainSettings.recentFiles = []
    }

    // Exported work closes without a question; an edit made after the export is unsaved again, and
    // so is the work of another export still running.
    function test_closingAfterAnExport_data() {
        return [{ tag: "as exported", edited: false, exportingAgain: false },
                { tag: "edited since", edited: true, exportingAgain: false },
                { tag: "exporting again", edited: false, exportingAgain: true }]
    }

    function test_closingAfterAnExport(data) {
        useEngineModels()
        const window = createWindow()
        window.controlState.loadImages([picture(halves, "exported-" + data.edited + ".png")])
        tryVerify(() => autopilotDone(window), 60000)
        findChild(window.contentItem, "rightPanel").saveRequested()
        findChild(window.saveDialog, "saveButton").clicked()
        tryCompare(window.imageExporter, "status", ImageExporter.Status.Finished, 120000)
        compare(window.imageExporter.exportModel.get(0).status, "Done")
        window.saveDialog.hide()
        if (data.edited)
            window.controlState.setParam("Denoise", "param1", 0.77)
        if (data.exportingAgain) {
            findChild(window.contentItem, "rightPanel").saveRequested()
            findChild(window.saveDialog, "saveButton").clicked()
            verify(window.imageExporter.isExporting)
        }
        const asks = data.edited || data.exportingAgain
        window.close()
        compare(window.visible, asks)
        const prompt = window._private.exitWarningPrompt
        compare(prompt !== null && prompt.visible, asks)
        if (data.exportingAgain)
            tryCompare(window.imageExporter, "status", ImageExporter.Status.Finished, 120000)
        window.mainSettings.recentFiles = []
    }

    // An empty result is not saved: its entry reads as having no output image.
    function test_anEmptyResultIsNotSaved() {
        useEngineModels()
        const window = createWindow()
        const path = picture(halves, "empty-result.png")
        window.controlState.loadImages([path])
        tryVerify(() => autopilotDone(window), 60000)
        const saves = createTemporaryObject(spyComponent, null, { target: window.imageExporter, signalName: "saveImage" })
        findChild(window.contentItem, "rightPanel").saveRequested()
        findChild(window.saveDialog, "saveButton").clicked()
        compare(window.imageExporter.exportModel.get(0).status, "Processing")
        // Ahead of the engine's own answer, which comes from the event loop.
        window.imageExporter.procResult = { "export": true, "image": utils.blankImage(), "error": "",
                                            "filepath": path, "uid": window._state.imageData.uid }
        compare(window.imageExporter.exportModel.get(0).status, "Error: Output image doesn't exist")
        compare(window.imageExporter.status, ImageExporter.Status.Finished)
        wait(0)
        compare(saves.count, 0)
        window.mainSettings.recentFiles = []
    }

    ListSettings { id: lists }

    function cleanup() {
        appContext.modelDirectory = ""
        appContext.isMac = false
        macUtils.answer = 1000
        vIntegrations.isPluginMode = false
        vIntegrations.pluginDisplayName = ""
        vIntegrations.imagedata = {}
        vIntegrations.loadingError = ""
    }
}
