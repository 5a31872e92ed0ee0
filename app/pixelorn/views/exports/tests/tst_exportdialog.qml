import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 1200
    height: 720

    ExportHarness { id: harness }

    SignalSpy { id: optionsSpy; target: harness.dialog; signalName: "saveOptionsChanged" }

    Component {
        id: harnessComponent
        ExportHarness {}
    }

    TestCase {
        name: "ExportDialog"
        when: windowShown

        readonly property var dialog: harness.dialog
        // Made when the dialog first shows.
        property var panel: null

        function init() {
            harness.controlState.reset()
            harness.controlState.loadImages(["/photos/photo.CR2", "/photos/photo.jpg", "/photos/v1.2/scan"])
            harness.controlState.currentIndex = 1
            dialog.show()
            panel = findChild(dialog, "settingsPanel")
            select("formatBox", "preserve")
            select("tiffCompressionBox", "zip")
            findChild(panel, "prefixField").text = ""
            findChild(panel, "suffixField").text = "-varnel"
            optionsSpy.clear()
        }

        function cleanup() {
            dialog.hide()
        }

        function select(name, value) {
            const box = findChild(panel, name)
            box.currentIndex = box.indexOfValue(value)
        }

        function rows() {
            const list = findChild(dialog, "queueList")
            const result = []
            for (let i = 0; i < list.count; ++i)
                result.push(list.itemAtIndex(i))
            return result
        }

        function test_outputNames_data() {
            return [
                { tag: "preserve", format: "preserve",
                  names: ["photo-varnel.dng", "photo-varnel.jpg", "scan-varnel.tiff"], formats: ["CR2 → DNG", "JPG", " → TIFF"] },
                { tag: "DNG", format: "dng",
                  names: ["photo-varnel.dng", "photo-varnel.tiff", "scan-varnel.tiff"], formats: ["CR2 → DNG", "JPG → TIFF", " → TIFF"] },
                { tag: "JPEG", format: "jpeg",
                  names: ["photo-varnel.jpeg", "photo-varnel.jpeg", "scan-varnel.jpeg"], formats: ["CR2 → JPEG", "JPG → JPEG", " → JPEG"] },
            ]
        }

        function test_outputNames(data) {
            harness.controlState.setParams("Sharpen", { "enabled": true, "params": {} })
            harness.settings.saveAppendFilters = false
            select("formatBox", data.format)
            const shown = rows()
            compare(shown.map(row => row.exportPath), data.names.map((name, i) => (i === 2 ? "/photos/v1.2/" : "/photos/") + name))
            compare(shown.map(row => findChild(row, "formatLabel").text), data.formats)
            compare(findChild(panel, "forcedTiffWarning").visible, data.format === "dng")
            harness.settings.saveAppendFilters = true
        }

        function test_filterTagsAndMarkup() {
            findChild(panel, "prefixField").text = "<b>p-"
            harness.controlState.setParams("Sharpen", { "enabled": true, "params": {} })
            const row = rows()[1]
            compare(row.exportPath, "/photos/<b>p-photo-varnel-sharpen.jpg")
            compare(findChild(row, "nameLabel").text, "<b>p-photo-varnel-sharpen.jpg", "outside text is shown as written")
            verify(rows()[0].exportPath.indexOf("-[ai-filters]") > 0, "tags not known yet: the placeholder")
        }

        // A name wider than the row loses its start, never its end; its blanks are shown as they are.
        function test_longNameKeepsItsEndInSight() {
            const name = "a  b   " + "x".repeat(150) + "END"
            harness.controlState.reset()
            harness.controlState.loadImages(["/photos/" + name + ".jpg"])
            const row = rows()[0]
            const label = findChild(row, "nameLabel")

            harness.settings.saveAppendFilters = false
            tryVerify(() => label.truncated)
            compare(label.elide, Text.ElideLeft)
            compare(label.text, name + "-varnel.jpg")
            const metrics = Qt.createQmlObject("import QtQuick; TextMetrics {}", row)
            metrics.font = label.font
            metrics.text = label.text
            fuzzyCompare(label.implicitWidth, metrics.advanceWidth, 2, "blanks are not collapsed")

            // The filter placeholder is shown apart, in grey, before the extension.
            harness.settings.saveAppendFilters = true
            const end = findChild(row, "nameEndLabel")
            tryVerify(() => end.visible && label.truncated)
            compare(label.text, name + "-varnel")
            compare(end.text, ".jpg")
            verify(end.mapToItem(row, end.width, 0).x <= row.width, "the extension is inside the row")
            verify(findChild(row, "placeholderLabel").visible)
        }

        function test_overwriteRow() {
            const overwrite = findChild(panel, "overwriteRow")
            findChild(panel, "suffixField").text = ""
            harness.settings.saveAppendFilters = false
            verify(overwrite.visible)
            findChild(panel, "overwriteSwitch").checked = true
            verify(panel.shouldOverwriteFiles)
            findChild(panel, "prefixField").text = "x"
            verify(!overwrite.visible)
            verify(!panel.shouldOverwriteFiles)
            harness.settings.saveAppendFilters = true
        }

        function test_oiioOptionsAndRemembering() {
            findChild(panel, "jpegSlider").value = 30
            compare(dialog.getOiioOptions("JPG"), { "Compression": "jpeg:95" })
            select("formatBox", "jpeg")
            compare(dialog.getOiioOptions("jpeg"), { "Compression": "jpeg:30" })
            dialog.rememberExportSettings()
            compare(harness.settings.saveJpegQuality, 95)
            compare(harness.settings.saveImageFormat, "jpeg")
            select("formatBox", "tiff")
            select("tiffCompressionBox", "lzw")
            compare(findChild(panel, "tiffDepthBox").count, 1)
            compare(findChild(panel, "pngDepthBox").count, 1)
            compare(dialog.getOiioOptions("tif")["oiio:BitsPerSample"], 8)
            compare(dialog.getOiioOptions("dng"), {})
            verify(optionsSpy.count >= 3)
        }

        function test_estimates() {
            select("formatBox", "png")
            const options = dialog.getOiioOptions("png")
            const reordered = {}
            for (const key of Object.keys(options).reverse())
                reordered[key] = options[key]
            dialog.updateFileSizeEstimate("/photos/photo.jpg", "png", reordered, 2500000)
            compare(rows()[1].fileSize, 2500000, "an echo in another key order still matches")
            compare(dialog.fileSize, 2500000)
            dialog.updateFileSizeEstimate("/photos/photo.jpg", "png", Object.assign({}, options, { "png:compressionLevel": 9 }), 1)
            compare(rows()[1].fileSize, 2500000, "an estimate for other options is dropped")
            dialog.updateFileSizeEstimate("/photos/photo.jpg", "jpeg", {}, 1)
            compare(rows()[1].fileSize, 2500000, "an estimate for another format is dropped")

            harness.controlState.setParams("Enhance", { "enabled": true, "params": { "scale": 2 } })
            dialog.updateFileSizeEstimate("/photos/photo.jpg", "png", options, 1000)
            compare(rows()[1].fileSize, 4000)

            select("formatBox", "jpeg")
            compare(rows()[1].fileSize, 0, "a format change clears the estimates")
            compare(dialog.fileSize, 0)

            // With DNG chosen, a picture that is not RAW is written, and estimated, as TIFF.
            select("formatBox", "dng")
            dialog.updateFileSizeEstimate("/photos/photo.jpg", "tiff", dialog.getOiioOptions("tiff"), 1000)
            compare(rows()[1].fileSize, 4000)
        }

        // A photo closed and opened again may have changed on disk: its old estimate is not shown.
        function test_closedImageDropsItsEstimate() {
            select("formatBox", "png")
            const path = "/photos/photo.jpg"
            dialog.updateFileSizeEstimate(path, "png", dialog.getOiioOptions("png"), 2500000)
            compare(rows()[1].fileSize, 2500000)
            harness.controlState.closeImage(1)
            harness.controlState.loadImages([path])
            const index = harness.controlState.loadedImages.indexOf(path)
            verify(index >= 0)
            compare(rows()[index].fileSize, 0)
        }

        function test_escapeAndButtons() {
            verify(findChild(panel, "saveButton").visible)
            compare(findChild(panel, "closeButton").text, "Cancel")
            keyClick(Qt.Key_Escape)
            verify(!dialog.visible)
        }
    
        // The settings are read before the controls exist; the controls show and change them, and
        // only Save stores them.
        function test_controlsAreMadeWhenTheDialogFirstShows() {
            const fresh = createTemporaryObject(harnessComponent, root)
            const stored = fresh.settings
            stored.saveImageFormat = "png"
            stored.savePngCompression = 7
            stored.saveSuffix = "-x"
            verify(!findChild(fresh.dialog, "settingsPanel"), "no controls before the dialog shows")
            compare(fresh.dialog.currentImageFormat, "png")
            compare(fresh.dialog.getOiioOptions("png")["png:compressionLevel"], 7)
            compare(fresh.dialog.filenameSuffix, "-x")

            fresh.dialog.show()
            const shown = findChild(fresh.dialog, "settingsPanel")
            const format = findChild(shown, "formatBox")
            compare(format.currentValue, "png")
            compare(findChild(shown, "pngSlider").value, 7)
            compare(findChild(shown, "suffixField").text, "-x")

            format.currentIndex = format.indexOfValue("jpeg")
            findChild(shown, "jpegSlider").value = 40
            findChild(shown, "prefixField").text = "p-"
            compare(fresh.dialog.getOiioOptions("jpeg"), { "Compression": "jpeg:40" })
            compare(fresh.dialog.filenamePrefix, "p-")
            mouseClick(findChild(shown, "closeButton"))
            verify(!fresh.dialog.visible)
            compare(stored.saveImageFormat, "png", "stored only by Save")

            fresh.dialog.show()
            compare(findChild(fresh.dialog, "settingsPanel"), shown, "made once")
            compare(format.currentValue, "jpeg", "this run's choice stays")
            fresh.dialog.rememberExportSettings()
            compare(stored.saveImageFormat, "jpeg")
            compare(stored.saveJpegQuality, 95, "a quality under 50 is not kept")
            fresh.dialog.hide()
        }

        // A stored quality under 50, untouched in the dialog, is the quality Save writes with; it is
        // stored as 95 for the next time.
        function test_saveWritesWithTheStoredQualityUnder50() {
            const fresh = createTemporaryObject(harnessComponent, root)
            fresh.settings.saveImageFormat = "jpeg"
            fresh.settings.saveJpegQuality = 30
            fresh.controlState.loadImages(["/photos/missing.jpg"])
            fresh.dialog.show()
            findChild(fresh.dialog, "saveButton").clicked()
            compare(fresh.dialog.exportModel.get(0).oiioOptions, { "Compression": "jpeg:30" })
            compare(fresh.settings.saveJpegQuality, 95)
            fresh.dialog.hide()
        }
    }
}
