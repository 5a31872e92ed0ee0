import QtQuick
import QtTest
import VImageUtils
import OSUtils
import pixelorn

// The preview opens with the stored view mode; one it does not know opens the default view.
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
            const names = ["Single", "Split", "SideBySide"]
            verify(String(view.item).startsWith(names[data.shown] + "ImageView"), String(view.item))
        }
    }
}
