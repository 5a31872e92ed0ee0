import QtQuick
import QtTest
import VControls
import VImageProcessor
import pixelorn

Item {
    id: root
    width: 300
    height: 400

    BaseTheme { id: baseTheme; needScaling: false }
    FocusScope { id: globalFocus }
    QtObject { id: mainSettings; property bool aiBrush: true }
    // Image handles here are plain maps carrying their size.
    QtObject {
        id: imageUtils
        function imageSize(image) { return image && image.size ? image.size : Qt.size(-1, -1) }
    }

    VControls {
        id: settingsModel
        autopilotUpscalingType: "none"
    }

    Component {
        id: maskComponent
        VMaskController {}
    }

    Component {
        id: brushComponent
        BrushControls {
            width: 280
            controlState: settingsModel
            currentImage: ({ size: Qt.size(6000, 4000) })
        }
    }

    SignalSpy { id: superpixelSpy; signalName: "procSuperpixels" }
    Component { id: signalSpyComponent; SignalSpy {} }

    TestCase {
        name: "BrushControls"
        when: windowShown

        property var brush
        property var mask

        function init() {
            settingsModel.reset()
            settingsModel.loadImages(["/photos/a.jpg", "/photos/b.jpg"])
            settingsModel.currentIndex = 0
            mainSettings.aiBrush = true
            mask = createTemporaryObject(maskComponent, root)
            mask.mode = "add"
            mask.basicBrushSize = 50
            brush = createTemporaryObject(brushComponent, root, { maskController: mask })
            superpixelSpy.target = brush
            superpixelSpy.clear()
        }

        function strokes() {
            return settingsModel.subjectSettings.strokes
        }

        function test_undoRedo() {
            brush.undo()
            compare(brush.strokesHistory.length, 0, "undo without strokes does nothing")
            settingsModel.setSubjectSettings({ strokes: [{ id: 1 }, { id: 2 }] })
            brush.undo()
            compare(strokes().length, 1)
            compare(brush.strokesHistory[0].id, 2)
            brush.redo()
            compare(strokes().map(s => s.id), [1, 2])
            compare(brush.strokesHistory.length, 0)
            brush.redo()
            compare(strokes().length, 2, "redo with an empty stack does nothing")

            brush.undo()
            settingsModel.currentIndex = 1
            compare(brush.strokesHistory.length, 0, "a new image empties the redo stack")
            brush.redo()
            compare(strokes().length, 0)
        }

        function test_modes() {
            brush.toggleMode()
            compare(mask.mode, "sub")
            brush.toggleAIBrush()
            compare(mask.mode, "basic-sub")
            compare(mainSettings.aiBrush, false)
            brush.toggleMode()
            compare(mask.mode, "basic-add")
            verify(findChild(brush, "basicSizeRow").visible)
            verify(!findChild(brush, "aiSizeList").visible)

            mask.superpixels = "cells"
            verify(!brush.generatingSuperpixels)
            brush.toggleAIBrush()
            compare(mask.mode, "add")
            compare(superpixelSpy.count, 1)
            verify(brush.generatingSuperpixels)
            verify(!findChild(brush, "modeToggle").enabled)
            verify(!findChild(brush, "aiSizeList").enabled)
            // A failed request still hands over (empty) superpixels: the busy flag clears.
            mask.superpixels = undefined
            verify(!brush.generatingSuperpixels)
            verify(findChild(brush, "modeToggle").enabled)
        }

        function test_storedBrushKindIsRestored() {
            mask.mode = "sub"
            mainSettings.aiBrush = false
            const restored = createTemporaryObject(brushComponent, root, { maskController: mask })
            compare(mask.mode, "basic-sub")
            compare(findChild(restored, "modeToggle").value, 1)
        }

        function test_aiSizes() {
            compare(mask.brushSize, 0.25)
            brush.increaseBrush()
            compare(mask.brushSize, 0.125)
            compare(superpixelSpy.count, 1)
            compare(findChild(brush, "aiSizeList").currentText, "Large")
            brush.increaseBrush()
            compare(mask.brushSize, 0.125)
            compare(superpixelSpy.count, 1, "the same size asks for nothing")
            brush.decreaseBrush(); brush.decreaseBrush(); brush.decreaseBrush(); brush.decreaseBrush()
            compare(mask.brushSize, 1)
            compare(superpixelSpy.count, 4)
        }

        // A stroke held while another image becomes current is dropped, not handed to that image
        // (an AI stroke would be when the AI size goes back to its default).
        function test_strokeHeldAcrossAnImageChangeIsDropped() {
            mask.mode = "basic-add"
            const strokeSpy = createTemporaryObject(signalSpyComponent, root, { target: mask, signalName: "addStroke" })
            mask.startStroke(Qt.point(5, 5), false)
            mask.mouseMoved(Qt.point(25, 5))
            settingsModel.currentIndex = 1
            compare(mask.isBrushing, false)
            mask.endStroke()
            compare(strokeSpy.count, 0)
        }

        function test_basicSizeAndPixelBox() {
            brush.toggleAIBrush()
            const box = findChild(brush, "pixelBox")
            compare(box.value, 375)
            compare(box.maxValue, 1500)
            box.editingFinished(1500)
            compare(mask.basicBrushSize, 100)
            brush.increaseBrush()
            compare(mask.basicBrushSize, 100)
            box.editingFinished(375)
            compare(mask.basicBrushSize, 50)
            brush.decreaseBrush()
            compare(box.value, 300)
            fuzzyCompare(findChild(brush, "sizeSlider").value, mask.basicBrushSize, 1e-9)

            settingsModel.currentIndex = 1
            compare(mask.basicBrushSize, 50)
            compare(mask.brushSize, 0.25)
        }

        // The pixel box shows the diameter on the image now current, also when it arrives after
        // the controls were made.
        function test_pixelBoxFollowsTheImage() {
            brush.toggleAIBrush()
            settingsModel.reset()
            const late = createTemporaryObject(brushComponent, root, { maskController: mask })
            settingsModel.loadImages(["/photos/a.jpg"])
            settingsModel.currentIndex = 0
            compare(findChild(late, "pixelBox").value, 375)

            const box = findChild(brush, "pixelBox")
            brush.currentImage = { size: Qt.size(1200, 800) }
            compare(box.value, 75)
            compare(box.maxValue, 300)
            box.editingFinished(150)
            brush.currentImage = { size: Qt.size(800, 3200) }
            compare(box.value, 400)
        }

        function test_noImage() {
            brush.toggleAIBrush()
            settingsModel.reset()
            const box = findChild(brush, "pixelBox")
            const shown = box.value
            brush.increaseBrush()
            compare(mask.basicBrushSize, 50)
            compare(box.value, shown)
        }
    }
}
