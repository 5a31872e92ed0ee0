import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// The preview opens with the stored view mode; one it does not know opens the default view. While
// the controls are locked it shows the single view and returns to the selector's mode afterwards.
Item {
    id: root
    width: 600
    height: 400

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    Component { id: storedComponent; ViewModeSettings {} }

    Component {
        id: previewComponent
        ImagePreview {
            width: 600
            height: 400
            beforeImageData: undefined
            procResult: undefined
            controlState: null
            currentControls: ({})
            featheringAmount: 0
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            faceLandmarks: []
            currentImage: ""
            noFiltersAreEnabled: false
            spaceKeyHeld: false
            isLoadingImage: false
            errorStatus: ""
            currentCropRect: Qt.rect(0, 0, 1, 1)
            isFileViewExpanded: false
            viewOriginal: false
        }
    }

    TestCase {
        name: "StoredViewMode"
        when: windowShown

        function test_previewOpensAKnownView_data() {
            return [
                { tag: "single", stored: 0, shown: 0 },
                { tag: "split", stored: 1, shown: 1 },
                { tag: "negative", stored: -1, shown: 2 },
                { tag: "one past the last", stored: 3, shown: 2 },
                { tag: "far out", stored: 9, shown: 2 },
            ]
        }

        function test_previewOpensAKnownView(data) {
            testSupport.clearSettings()
            // A settings object writes its changes when it is destroyed.
            const stored = storedComponent.createObject(null)
            stored.lastViewMode = data.stored
            stored.destroy()
            wait(0)

            const preview = createTemporaryObject(previewComponent, root)
            const view = findChild(preview, "activeImageView")
            verify(view.item !== null, "a view is shown")
            compare(findChild(preview, "previewControls").currentViewMode, data.shown)
            verify(shows(view, data.shown), String(view.item))
        }

        function shows(view, mode) {
            const names = ["Single", "Split", "SideBySide"]
            return String(view.item).startsWith(names[mode] + "ImageView")
        }

        function test_lockedControlsKeepTheSingleView_data() {
            const rows = []
            for (const locked of [1, 2])
                for (const picked of [0, 1, 2])
                    rows.push({ tag: "locked in " + locked + ", picked " + picked, locked: locked, picked: picked })
            return rows
        }

        // A mode picked while the controls are locked is shown once they unlock, and it is the one stored.
        function test_lockedControlsKeepTheSingleView(data) {
            testSupport.clearSettings()
            const image = { image: PreviewTestImages.solid(1200, 800, "blue"), metadata: {},
                            fullSize: Qt.size(1200, 800) }
            const preview = createTemporaryObject(previewComponent, root, { beforeImageData: image, procResult: {} })
            const view = findChild(preview, "activeImageView")
            const controls = findChild(preview, "previewControls")
            tryVerify(() => preview.procRoi.width > 0, 5000, "the image is laid out")
            controls.setViewMode(data.locked)
            tryVerify(() => shows(view, data.locked), 5000, String(view.item))

            preview.controlsAreLocked = true
            tryVerify(() => shows(view, 0) && view.item.flickArea.contentWidth > 0, 5000, String(view.item))
            controls.setViewMode(data.picked)
            wait(0)
            verify(shows(view, 0), "still single while locked: " + view.item)

            preview.controlsAreLocked = false
            tryVerify(() => shows(view, data.picked), 5000, String(view.item))
            compare(controls.currentViewMode, data.picked)

            // The selector's settings copy writes its change when it is destroyed.
            preview.destroy()
            wait(0)
            const stored = storedComponent.createObject(null)
            compare(stored.lastViewMode, data.picked)
            stored.destroy()
        }
    }
}
