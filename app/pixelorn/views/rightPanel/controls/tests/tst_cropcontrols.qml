import QtQuick
import QtTest
import VControls
import pixelorn

Item {
    id: root
    width: 300
    height: 200

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    // Image records here are plain maps carrying their full size.
    QtObject {
        id: imageUtils
        function fullImageSize(image) { return image && image.size ? image.size : Qt.size(-1, -1) }
    }

    VControls { id: settingsModel }

    Component {
        id: cropComponent
        CropControls {
            width: 280
            controlState: settingsModel
            currentImage: ({ size: Qt.size(6000, 4000) })
            currentSource: "/photos/a.jpg"
        }
    }

    SignalSpy { id: resetSpy; signalName: "resetCrop" }

    TestCase {
        name: "CropControls"
        when: windowShown

        property var crop

        function init() {
            settingsModel.reset()
            settingsModel.loadImages(["/photos/a.jpg", "/photos/b.jpg"])
            settingsModel.currentIndex = 0
            crop = createTemporaryObject(cropComponent, root)
            resetSpy.target = crop
            resetSpy.clear()
        }

        function child(name) {
            return findChild(crop, name)
        }

        function shownText() {
            return child("ratioList").currentText
        }

        function choose(text) {
            const list = child("ratioList")
            list.currentIndex = list.find(text)
            list.activated(list.currentIndex)
        }

        function test_originalRatioIsStoredAndSwapped() {
            compare(crop.currentCropRatio, Qt.size(3, 2))
            compare(shownText(), "Original Ratio")
            compare(child("lockButton").icon.source, baseTheme.icon.lock)
            child("swapButton").clicked()
            compare(crop.currentCropRatio, Qt.size(2, 3))
            compare(shownText(), "2 x 3 / 4 x 6")
        }

        function test_flippedFixedEntryKeepsItsName() {
            choose("16 x 9")
            compare(crop.currentCropRatio, Qt.size(16, 9))
            keyClick(Qt.Key_X)
            compare(crop.currentCropRatio, Qt.size(9, 16))
            compare(shownText(), "16 x 9")
        }

        function test_lockAndUnlock() {
            child("lockButton").clicked()
            compare(crop.currentCropRatio, Qt.size(-3, -2))
            compare(shownText(), "Custom")
            compare(child("lockButton").icon.source, baseTheme.icon.unlock)
            compare(child("widthField").value, -3)
            child("lockButton").clicked()
            compare(crop.currentCropRatio, Qt.size(3, 2))
            compare(shownText(), "Original Ratio")
        }

        function test_customStartsSquareWithoutARatio() {
            settingsModel.setCropRatio(Qt.size(-1, -1))
            choose("Custom")
            compare(crop.currentCropRatio, Qt.size(1, 1))
            compare(shownText(), "1 x 1")
        }

        function test_typedNumberKeepsTheLockState() {
            child("lockButton").clicked()
            child("widthField").editingFinished(5)
            compare(crop.currentCropRatio, Qt.size(-5, -2))
            child("heightField").editingFinished(0)
            compare(crop.currentCropRatio, Qt.size(-5, -0.001))
        }

        function test_unlistedRatioShowsCustom() {
            settingsModel.setCropRatio(Qt.size(8, 5))
            compare(shownText(), "Custom")
        }

        function test_resetStoresTheImageRatio() {
            choose("16 x 9")
            child("resetButton").clicked()
            compare(crop.currentCropRatio, Qt.size(3, 2))
            compare(resetSpy.count, 1)
        }

        function test_newSourceGetsTheSelectedEntry() {
            choose("16 x 9")
            child("swapButton").clicked()
            compare(crop.currentCropRatio, Qt.size(9, 16))
            crop.currentSource = "/photos/c.jpg"
            crop.currentImage = ({ size: Qt.size(6000, 4000) })
            compare(crop.currentCropRatio, Qt.size(16, 9))
            // A reload of the same source applies nothing.
            child("swapButton").clicked()
            crop.currentImage = ({ size: Qt.size(6000, 4000) })
            compare(crop.currentCropRatio, Qt.size(9, 16))
        }

        // As the main window switches: the current index first, then the source and its record.
        function show(index, source, size) {
            settingsModel.currentIndex = index
            crop.currentSource = source
            crop.currentImage = ({ size: size })
        }

        function test_switchingBetweenLandscapeAndPortraitKeepsEachRatio() {
            choose("16 x 9")
            show(1, "/photos/b.jpg", Qt.size(4000, 6000))
            compare(crop.currentCropRatio, Qt.size(2, 3))
            show(0, "/photos/a.jpg", Qt.size(6000, 4000))
            compare(crop.currentCropRatio, Qt.size(16, 9))
            compare(shownText(), "16 x 9")
            show(1, "/photos/b.jpg", Qt.size(4000, 6000))
            compare(crop.currentCropRatio, Qt.size(2, 3))
            compare(shownText(), "Original Ratio")
        }
    }
}
