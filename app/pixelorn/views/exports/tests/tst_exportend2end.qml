import QtQuick
import QtTest
import TestFiles
import pixelorn

// Real photographs exported through the dialog and the queue with the real reader and writer.
Item {
    id: root
    width: 1200
    height: 720

    ExportHarness { id: harness }

    TestCase {
        name: "ExportEndToEnd"
        when: windowShown

        readonly property string photos: imageUtilsPath(Qt.resolvedUrl("../../../../../testdata/camera-jpeg"))

        function imageUtilsPath(url) {
            return String(url).replace(/^file:\/\//, "")
        }

        function exportAll() {
            const dialog = harness.dialog
            dialog.show()
            mouseClick(findChild(dialog, "saveButton"))
            tryCompare(harness.exporter, "status", ImageExporter.Status.Finished, 20000)
        }

        function statuses() {
            const model = harness.dialog.exportModel
            const list = []
            for (let i = 0; i < model.count; ++i)
                list.push(model.get(i).status)
            return list
        }

        function test_threePhotographs() {
            const folder = testSupport.settingsFolder + "/three"
            verify(TestFiles.makeFolder(folder))
            const names = ["Canon_40D.jpg", "Nikon_D70.jpg", "Pentax_K10D.jpg"]
            for (const name of names)
                verify(TestFiles.copy(photos + "/" + name, folder + "/" + name))
            harness.openSharpened(names.map(name => folder + "/" + name))
            exportAll()
            compare(statuses(), ["Done", "Done", "Done"])
            const expected = ["Canon_40D-varnel-sharpen.jpg", "Nikon_D70-varnel-sharpen.jpg", "Pentax_K10D-varnel-sharpen.jpg"]
            compare(TestFiles.files(folder).filter(name => name.indexOf("-varnel") > 0), expected)
            for (let i = 0; i < 3; ++i) {
                const path = folder + "/" + expected[i]
                compare(harness.dialog.exportModel.get(i).filename, path)
                verify(TestFiles.size(path) > 1000, path)
                compare(harness.savedSizes[path], TestFiles.size(path))
            }
            harness.dialog.hide()
        }

        function test_twoInputsWithOneOutputName() {
            const base = testSupport.settingsFolder + "/same"
            const out = base + "/out"
            verify(TestFiles.makeFolder(base + "/a") && TestFiles.makeFolder(base + "/b") && TestFiles.makeFolder(out))
            verify(TestFiles.copy(photos + "/Canon_40D.jpg", base + "/a/photo.jpg"))
            verify(TestFiles.copy(photos + "/Nikon_D70.jpg", base + "/b/photo.jpg"))
            harness.openSharpened([base + "/a/photo.jpg", base + "/b/photo.jpg"])
            harness.dialog.settings.addFolder(out)
            exportAll()
            compare(statuses(), ["Done", "Done"])
            compare(TestFiles.files(out), ["photo-varnel-sharpen-2.jpg", "photo-varnel-sharpen.jpg"])
            verify(TestFiles.size(out + "/photo-varnel-sharpen.jpg") !== TestFiles.size(out + "/photo-varnel-sharpen-2.jpg"),
                   "each input has its own file")
            harness.dialog.hide()
        }

        // A name past the file system's 255 bytes is saved with its base shortened; numbered too
        // when the shortened name is taken.
        function test_longNameIsShortened() {
            const folder = testSupport.settingsFolder + "/long"
            const name = "\u00e9".repeat(120) // 240 bytes
            const taken = "\u00e9".repeat(118) + "-varnel-sharpen.jpg"
            const saved = "\u00e9".repeat(117) + "-varnel-sharpen-2.jpg"
            verify(TestFiles.makeFolder(folder))
            verify(TestFiles.copy(photos + "/Canon_40D.jpg", folder + "/" + name + ".jpg"))
            verify(TestFiles.copy(photos + "/Canon_40D.jpg", folder + "/" + taken))
            harness.openSharpened([folder + "/" + name + ".jpg"])
            exportAll()
            compare(statuses(), ["Done"])
            compare(harness.dialog.exportModel.get(0).filename, folder + "/" + saved)
            verify(TestFiles.size(folder + "/" + saved) > 1000)
            compare(rowLabel(0, "nameLabel").text, saved)
            harness.dialog.hide()
        }

        function rowLabel(index, name) {
            return findChild(findChild(harness.dialog, "queueList").itemAtIndex(index), name)
        }

        // The row names the file written, not the name asked for that was taken.
        function test_takenNameIsShownNumbered() {
            const folder = testSupport.settingsFolder + "/taken"
            verify(TestFiles.makeFolder(folder))
            verify(TestFiles.copy(photos + "/Canon_40D.jpg", folder + "/photo.jpg"))
            verify(TestFiles.copy(photos + "/Canon_40D.jpg", folder + "/photo-varnel-sharpen.jpg"))
            harness.openSharpened([folder + "/photo.jpg"])
            exportAll()
            compare(statuses(), ["Done"])
            compare(harness.dialog.exportModel.get(0).filename, folder + "/photo-varnel-sharpen-2.jpg")
            compare(rowLabel(0, "nameLabel").text, "photo-varnel-sharpen-2.jpg")
            harness.dialog.hide()
        }

        // A cropped and enlarged photo beside a whole one: each row reads its own output size and
        // estimate, and after the save the size written, for PNG and JPEG alike.
        function test_croppedPhotoRows() {
            const folder = testSupport.settingsFolder + "/cropped"
            verify(TestFiles.makeFolder(folder))
            const png = folder + "/grass.png"
            const jpeg = folder + "/rocket.jpg"
            verify(TestFiles.copy(photos + "/../photos/grass.png", png))
            verify(TestFiles.copy(photos + "/../photos/rocket.jpg", jpeg))
            harness.openSharpened([png, jpeg])
            const model = harness.controlState
            model.currentIndex = 1
            model.setCropRoi(Qt.rect(0.25, 0, 0.5, 1))
            model.setParams("Enhance", { "enabled": true, "params": { "scale": 2, "width": 1280, "height": 854 } })

            const dialog = harness.dialog
            dialog.show()
            compare(rowLabel(0, "dimensionsLabel").text, "512x512")
            compare(rowLabel(1, "dimensionsLabel").text, "320x427 → 640x854")
            dialog.updateFileSizeEstimate(png, "png", dialog.getOiioOptions("png"), 300000)
            dialog.updateFileSizeEstimate(jpeg, "jpg", dialog.getOiioOptions("jpg"), 20000)
            compare(findChild(dialog, "queueList").itemAtIndex(0).fileSize, 300000)
            compare(findChild(dialog, "queueList").itemAtIndex(1).fileSize, 80000, "the estimate at the crop's size, enlarged")

            mouseClick(findChild(dialog, "saveButton"))
            tryCompare(harness.exporter, "status", ImageExporter.Status.Finished, 20000)
            compare(statuses(), ["Done", "Done"])
            for (let i = 0; i < 2; ++i) {
                const written = harness.savedSizes[dialog.exportModel.get(i).filename]
                verify(written > 0)
                compare(findChild(dialog, "queueList").itemAtIndex(i).fileSize, written)
                verify(rowLabel(i, "sizeLabel").text.indexOf("~") < 0, rowLabel(i, "sizeLabel").text)
            }
            dialog.hide()
        }
    }
}
