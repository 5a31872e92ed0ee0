import QtQuick
import QtTest
import VImageDisplay
import VImageUtils
import OSUtils
import pixelorn
import PreviewTestSupport

// Views and image items over a green backdrop: original images are blue, results red.
Item {
    id: root
    width: 200
    height: 150

    BaseTheme { id: baseTheme; needScaling: false }
    VImageUtils { id: imageUtils }
    OSUtils { id: osUtils }
    MainSettings { id: mainSettings }

    Rectangle {
        id: host
        anchors.fill: parent
        color: "lime"
    }

    readonly property var original: ({ image: PreviewTestImages.solid(200, 150, "blue"), metadata: {}, fullSize: Qt.size(200, 150) })
    readonly property var result: PreviewTestImages.solid(200, 150, "red")

    Component {
        id: singleComponent
        SingleImageView {
            anchors.fill: parent
            controlState: null
            procResult: ({})
            currentScale: 1
            currentZoom: 1
            showOriginal: false
            roi: flickArea.roi
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: null
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            showMask: false
            showFaces: false
            cropping: false
            cropAspect: "Original"
            currentCropRect: Qt.rect(0, 0, 1, 1)
            spaceKeyHeld: false
            busyGenerating: false
            imageData: root.original
        }
    }

    Component {
        id: splitComponent
        SplitImageView {
            anchors.fill: parent
            procResult: ({})
            currentScale: 1
            currentZoom: 1
            showOriginal: false
            roi: flickArea.roi
            mask: undefined
            processedMask: undefined
            superpixels: undefined
            superpixelsBounds: []
            maskController: null
            previewBrushSize: false
            faceLandmarks: []
            selectedFaces: []
            showMask: false
            showFaces: false
            spaceKeyHeld: false
            busyGenerating: false
            imageData: root.original
        }
    }

    Component {
        id: imageViewComponent
        QImageView { anchors.fill: parent }
    }

    // A picture at its pixel size in an item scaled by `zoom` from the host's top left, as the
    // preview zooms the original.
    Component {
        id: zoomedViewComponent
        Item {
            property alias view: zoomedView
            property real zoom: 1
            scale: zoom
            transformOrigin: Item.TopLeft
            width: zoomedView.imageSize.width
            height: zoomedView.imageSize.height
            QImageView { id: zoomedView; anchors.fill: parent }
        }
    }

    // A picture at its pixel size, panned inside an item that clips it to the window's top left
    // quarter, as each view of the preview is clipped.
    Component {
        id: clippedViewComponent
        Item {
            property alias view: clippedView
            property alias content: content
            width: 100
            height: 75
            clip: true
            Item {
                id: content
                width: clippedView.imageSize.width
                height: clippedView.imageSize.height
                QImageView { id: clippedView; anchors.fill: parent }
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "PreviewDisplay"
        when: windowShown

        function isColour(pixel, r, g, b) {
            const tolerance = 3 / 255
            return Math.abs(pixel.r - r) <= tolerance && Math.abs(pixel.g - g) <= tolerance && Math.abs(pixel.b - b) <= tolerance
        }

        function verifyColour(x, y, r, g, b, what) {
            waitForRendering(host)
            const pixel = grabImage(host).pixel(x, y)
            verify(isColour(pixel, r, g, b), what + " at " + x + "," + y + ": got " + pixel)
        }

        function createView(component) {
            const view = createTemporaryObject(component, host)
            tryVerify(() => view.flickArea.roi.width > 0)
            return view
        }

        function test_singleViewShowsOnlyTheMatchingResult_data() {
            return [
                { tag: "matching region", roi: Qt.rect(0, 0, 200, 150), colour: [1, 0, 0] },
                { tag: "one pixel off", roi: Qt.rect(1, 0, 200, 150), colour: [0, 0, 1] },
                { tag: "no image in the result", roi: null, colour: [0, 0, 1] },
                { tag: "empty image handle", roi: Qt.rect(0, 0, 200, 150), blank: true, colour: [0, 0, 1] },
            ]
        }

        function test_singleViewShowsOnlyTheMatchingResult(data) {
            const view = createView(singleComponent)
            compare(view.flickArea.roi, Qt.rect(0, 0, 200, 150))
            const image = data.blank ? imageUtils.blankImage() : root.result
            view.procResult = data.roi ? { image: image, requestRoi: data.roi } : { requestRoi: Qt.rect(0, 0, 200, 150) }
            const c = data.colour
            tryVerify(() => isColour(grabImage(host).pixel(100, 75), c[0], c[1], c[2]), 3000, "colour of the view")
            verifyColour(5, 5, c[0], c[1], c[2], "corner")
        }

        function test_cropViewDarkensOutsideTheSelection() {
            const view = createView(singleComponent)
            view.currentCropRect = Qt.rect(0.25, 0.25, 0.5, 0.5)
            view.cropping = true
            // The stored size comes back; the place is the layer's own, kept on the image.
            tryVerify(() => Math.abs(view.cropRect.width - 0.5) < 1e-9 && Math.abs(view.cropRect.height - 0.5) < 1e-9)
            verify(view.cropRect.x >= 0 && view.cropRect.x <= 0.5, "x " + view.cropRect.x)
            verify(view.cropRect.y >= 0 && view.cropRect.y <= 0.5, "y " + view.cropRect.y)
            tryVerify(() => isColour(grabImage(host).pixel(100, 75), 0, 0, 1), 3000, "clear selection")
            verifyColour(20, 20, 0, 0, 0.5, "darkened outside")
            verifyColour(2, 2, 0, 1, 0, "backdrop around the shrunk view")

            view.resetCrop()
            tryVerify(() => view.cropRect.width === 1 && view.cropRect.height === 1)
            compare(view.cropRect.x, 0)
            compare(view.cropRect.y, 0)
        }

        // A held handle follows the pointer over a still image; the crop keeps the other sides.
        function test_cropHandleFollowsThePointer_data() {
            return [
                { tag: "right edge", handle: "rightEdge", corner: [1, 0.5], move: [-40, 0] },
                { tag: "bottom edge", handle: "bottomEdge", corner: [0.5, 1], move: [0, -30] },
                { tag: "top-left corner", handle: "topLeftCorner", corner: [0, 0], move: [30, 20] },
            ]
        }

        function test_cropHandleFollowsThePointer(data) {
            const view = createView(singleComponent)
            view.cropAspect = "Custom"
            view.cropping = true
            tryVerify(() => view.cropRect.width === 1 && view.cropRect.height === 1)
            wait(0)   // the selection's deferred set-up
            const image = findChild(view, "cropImage")
            const selector = findChild(view, "cropSelector")
            const shown = image.mapToItem(root, 0, 0, image.width, image.height)
            const start = selector.mapToItem(root, data.corner[0] * selector.width, data.corner[1] * selector.height)
            mousePress(root, start.x, start.y)
            // The drag starts with the first move; the handle follows from the next.
            mouseMove(root, start.x + Math.sign(data.move[0]), start.y + Math.sign(data.move[1]))
            for (let step = 1; step <= 4; ++step) {
                const p = Qt.point(start.x + data.move[0] * step / 4, start.y + data.move[1] * step / 4)
                mouseMove(root, p.x, p.y)
                wait(0)   // a corner resizes once the event loop comes round
                const side = selector.mapToItem(root, data.corner[0] * selector.width, data.corner[1] * selector.height)
                fuzzyCompare(side.x, p.x, 0.5, "side under the pointer")
                fuzzyCompare(side.y, p.y, 0.5, "side under the pointer")
                compare(image.mapToItem(root, 0, 0, image.width, image.height), shown, "the image stays")
            }
            mouseRelease(root, start.x + data.move[0], start.y + data.move[1])
            const dx = data.move[0] / shown.width
            const dy = data.move[1] / shown.height
            const expected = Qt.rect(data.corner[0] === 0 ? dx : 0, data.corner[1] === 0 ? dy : 0,
                                     1 - Math.abs(dx), 1 - Math.abs(dy))
            // Within a view pixel: the pointer's events come in whole pixels.
            const pixel = 1 / shown.height
            tryVerify(() => Math.abs(view.cropRect.width - expected.width) < pixel, 1000,
                      "width " + view.cropRect.width + ", expected " + expected.width)
            fuzzyCompare(view.cropRect.height, expected.height, pixel)
            fuzzyCompare(view.cropRect.x, expected.x, pixel)
            fuzzyCompare(view.cropRect.y, expected.y, pixel)
        }

        function test_singleViewHidesTheResultForTheOriginal() {
            const view = createView(singleComponent)
            view.procResult = { image: root.result, requestRoi: Qt.rect(0, 0, 200, 150) }
            tryVerify(() => isColour(grabImage(host).pixel(100, 75), 1, 0, 0))
            view.showOriginal = true
            verifyColour(100, 75, 0, 0, 1, "original requested")
        }

        function test_newImageHidesAnOldResultOfTheSameRegion() {
            const view = createView(singleComponent)
            view.procResult = { image: root.result, requestRoi: Qt.rect(0, 0, 200, 150) }
            tryVerify(() => isColour(grabImage(host).pixel(100, 75), 1, 0, 0))
            view.imageData = { image: PreviewTestImages.solid(200, 150, "blue"), metadata: {} }
            // The new picture's tiles are made on a worker thread.
            tryVerify(() => isColour(grabImage(host).pixel(100, 75), 0, 0, 1), 3000, "after the image changed")
        }

        // The record the result was made from, shown again after the input was blanked (as while the
        // save dialog is open) or handed over again as a new object, brings the drawn result back.
        function test_resultComesBackWithItsOwnRecord_data() {
            return [
                { tag: "same record as a new object", blank: false },
                { tag: "input blanked and back", blank: true },
            ]
        }

        function test_resultComesBackWithItsOwnRecord(data) {
            const view = createView(splitComponent)
            const record = { uid: "photo-1", image: root.original.image, metadata: {} }
            view.imageData = record
            view.procResult = { image: root.result, requestRoi: Qt.rect(0, 0, 200, 150), uid: "photo-1" }
            const previewImage = findChild(view, "previewImage")
            tryVerify(() => previewImage.visible, 3000, "result drawn")
            if (data.blank) {
                view.imageData = imageUtils.blankImage()
                tryVerify(() => !previewImage.visible, 3000, "no result over a blank input")
            }
            view.imageData = Object.assign({}, record)
            tryVerify(() => previewImage.visible, 3000, "result of the same record")
            verifyColour(150, 75, 1, 0, 0, "result on the right")
        }

        function test_splitAtHalfShowsOriginalLeftAndResultRight() {
            const view = createView(splitComponent)
            view.procResult = { image: root.result, requestRoi: Qt.rect(0, 0, 200, 150) }
            tryVerify(() => isColour(grabImage(host).pixel(150, 75), 1, 0, 0), 3000, "result on the right")
            verifyColour(40, 75, 0, 0, 1, "original on the left")
            view.procResult = { image: root.result, requestRoi: Qt.rect(0, 0, 100, 150) }
            verifyColour(150, 75, 0, 0, 1, "right side without a matching result")
        }

        // Left of the divider a translucent original is blended with the backdrop once, as the
        // single view shows it, whether the result shows right of the divider or not.
        function test_splitShowsATranslucentOriginalOnce_data() {
            return [
                { tag: "without a result", result: false },
                { tag: "with the result", result: true },
            ]
        }

        function test_splitShowsATranslucentOriginalOnce(data) {
            const translucent = { image: PreviewTestImages.translucent(200, 150, "blue", 128), metadata: {} }
            const single = createTemporaryObject(singleComponent, host, { imageData: translucent })
            tryVerify(() => single.flickArea.originalDrawn)
            waitForRendering(host)
            const expected = grabImage(host).pixel(40, 75)
            single.destroy()

            const view = createTemporaryObject(splitComponent, host, { imageData: translucent })
            tryVerify(() => view.flickArea.originalDrawn)
            if (data.result) {
                view.procResult = { image: root.result, requestRoi: view.flickArea.roi }
                tryVerify(() => isColour(grabImage(host).pixel(150, 75), 1, 0, 0), 3000, "result on the right")
            }
            verifyColour(40, 75, expected.r, expected.g, expected.b, "original left of the divider")
            if (!data.result)
                verifyColour(150, 75, expected.r, expected.g, expected.b, "original right of the divider")
        }

        function test_navigatorFitsAndCentresThePicture() {
            const item = createTemporaryObject(imageViewComponent, host, { fitSize: Qt.size(200, 150) })
            item.qimage = PreviewTestImages.solid(400, 100, "blue")
            compare(item.imageSize, Qt.size(400, 100))
            compare(item.offset, Qt.point(0, 50))
            tryCompare(item, "updated", true)
            verifyColour(100, 75, 0, 0, 1, "inside the fitted picture")
            verifyColour(100, 20, 0, 1, 0, "in the margin")
        }

        // Mean difference (0-255) of the host's pixels in `area` from the reference picture's
        // pixels, the picture's pixel (x + dx, y + dy) lying under the host's (x, y).
        function meanDifference(reference, area, dx, dy) {
            const shown = grabImage(host)
            let sum = 0
            for (let y = area.y; y < area.y + area.height; ++y) {
                for (let x = area.x; x < area.x + area.width; ++x) {
                    const p = shown.pixel(x, y)
                    const q = PreviewTestImages.pixel(reference, x + dx, y + dy)
                    sum += Math.abs(p.r - q.r) + Math.abs(p.g - q.g) + Math.abs(p.b - q.b)
                }
            }
            return 255 * sum / (3 * area.width * area.height)
        }

        function zoomedView(image, zoom) {
            const holder = createTemporaryObject(zoomedViewComponent, host, { zoom: zoom })
            const spy = createTemporaryObject(spyComponent, holder, { target: holder.view, signalName: "tilesSizeChanged" })
            holder.view.qimage = image
            return { holder: holder, view: holder.view, conversions: spy }
        }

        // The picture is converted once, reduced by the power of two that keeps a pixel for every
        // screen pixel, and what shows is the area average of the original's pixels at that size.
        function test_pictureIsConvertedOnceAtTheSizeShown_data() {
            return [
                { tag: "enlarged", zoom: 2, tiles: Qt.size(400, 300), exact: false },
                { tag: "full size", zoom: 1, tiles: Qt.size(400, 300), exact: true },
                { tag: "above half", zoom: 0.7, tiles: Qt.size(400, 300), exact: false },
                { tag: "half", zoom: 0.5, tiles: Qt.size(200, 150), exact: true },
                { tag: "between half and a quarter", zoom: 0.3, tiles: Qt.size(200, 150), exact: false },
                { tag: "quarter", zoom: 0.25, tiles: Qt.size(100, 75), exact: true },
                { tag: "eighth, odd side rounded up", zoom: 0.125, tiles: Qt.size(50, 38), exact: false },
            ]
        }

        function test_pictureIsConvertedOnceAtTheSizeShown(data) {
            const noise = PreviewTestImages.noise(400, 300)
            const shown = zoomedView(noise, data.zoom)
            tryCompare(shown.view, "tilesSize", data.tiles)
            tryCompare(shown.view, "updated", true)
            waitForRendering(host)
            compare(shown.conversions.count, 1, "conversions")
            if (!data.exact)
                return
            const reference = PreviewTestImages.areaReduced(noise, data.tiles.width, data.tiles.height)
            const area = Qt.rect(0, 0, Math.min(200, data.tiles.width), Math.min(150, data.tiles.height))
            const difference = meanDifference(reference, area, 0, 0)
            verify(difference < 2, "mean difference from the reference " + difference)
        }

        function test_aZoomConvertsAgainOnlyAcrossAPowerOfTwo() {
            const shown = zoomedView(PreviewTestImages.noise(400, 300), 0.25)
            tryCompare(shown.view, "tilesSize", Qt.size(100, 75))
            shown.holder.zoom = 0.3
            tryCompare(shown.view, "tilesSize", Qt.size(200, 150))
            shown.holder.zoom = 0.45
            waitForRendering(host)
            compare(shown.conversions.count, 2, "conversions")
            shown.holder.zoom = 1
            tryCompare(shown.view, "tilesSize", Qt.size(400, 300))
            shown.holder.zoom = 0.2
            tryCompare(shown.view, "tilesSize", Qt.size(100, 75))
            compare(shown.conversions.count, 4, "conversions")
        }

        // A picture wider than a texture is drawn from several tiles; the columns on both sides of
        // their seam show the picture's own pixels.
        function test_tilesMeetWithoutASeam() {
            const wide = PreviewTestImages.noise(4200, 150)
            const shown = zoomedView(wide, 1)
            shown.holder.x = -1948
            tryCompare(shown.view, "updated", true)
            compare(shown.view.tilesSize, Qt.size(4200, 150))
            waitForRendering(host)
            const difference = meanDifference(wide, Qt.rect(0, 0, 200, 150), 1948, 0)
            verify(difference < 2, "mean difference from the picture " + difference)
        }

        // Zoomed in, neighbouring pixels are blended across the edge of two tiles as within a tile:
        // columns alternating in a period that divides the tiles' size look the same there as in
        // the middle of a tile.
        function test_zoomedTilesMeetWithoutASeam_data() {
            return [
                { tag: "200 %", zoom: 2 },
                { tag: "400 %", zoom: 4 },
                { tag: "800 %", zoom: 8 },
            ]
        }

        function test_zoomedTilesMeetWithoutASeam(data) {
            const shown = zoomedView(PreviewTestImages.stripes(1200, 150), data.zoom)
            // Full-size tiles of 512 over a picture larger than the window; image column x at the centre.
            const centre = x => shown.holder.x = 100 - x * data.zoom
            centre(256)
            tryCompare(shown.view, "updated", true)
            compare(shown.view.tilesSize, Qt.size(1200, 150))
            waitForRendering(host)
            const inTile = grabImage(host)
            centre(512)
            let difference = 0
            for (let attempt = 0; attempt < 60; ++attempt) {
                wait(50)
                const atEdge = grabImage(host)
                difference = 0
                for (let x = 0; x < 200; ++x) {
                    const p = atEdge.pixel(x, 75), q = inTile.pixel(x, 75)
                    difference = Math.max(difference, 255 * Math.abs(p.r - q.r), 255 * Math.abs(p.g - q.g))
                }
                if (difference < 3)
                    break
            }
            verify(difference < 3, "largest difference from the middle of a tile " + difference)
        }

        // A picture larger than the window shown at full size: only the tiles in view (and a margin)
        // are made at full size, over a reduced backdrop; panning makes the newly seen ones, drops
        // those left behind, and shows the picture's own pixels.
        function test_fullSizeTilesAreMadeOnlyWhereInView_data() {
            return [
                // 200 x 150 in view plus 256 around it: a block of 2 x 2 cells of 512.
                { tag: "inside", x: 1000, y: 800, tiles: 4 },
                { tag: "bottom right corner", x: 2200, y: 1650, tiles: 4 },
                { tag: "across two cells' edges", x: 656, y: 300, tiles: 6 },
            ]
        }

        function test_fullSizeTilesAreMadeOnlyWhereInView(data) {
            const photo = PreviewTestImages.noise(2400, 1800)
            const shown = zoomedView(photo, 1)
            tryCompare(shown.view, "updated", true)
            compare(shown.view.tilesSize, Qt.size(2400, 1800))
            compare(shown.view.detailTileCount, 1, "tiles at the top left")
            shown.holder.x = -data.x
            shown.holder.y = -data.y
            tryCompare(shown.view, "detailTileCount", data.tiles)
            tryVerify(() => meanDifference(photo, Qt.rect(0, 0, 200, 150), data.x, data.y) < 2, 3000,
                      "the picture's pixels after panning")
        }

        // Only what the clipping items around the view leave visible counts as in view: 100 x 75
        // plus 256 around it meets 2 x 2 cells, where the whole window's 200 x 150 would meet 3 x 2.
        function test_fullSizeTilesAreMadeOnlyWhereNotClipped() {
            const photo = PreviewTestImages.noise(2400, 1800)
            const clipped = createTemporaryObject(clippedViewComponent, host)
            clipped.view.qimage = photo
            tryCompare(clipped.view, "updated", true)
            clipped.content.x = -1100
            clipped.content.y = -800
            tryCompare(clipped.view, "detailTileCount", 4)
            tryVerify(() => meanDifference(photo, Qt.rect(0, 0, 100, 75), 1100, 800) < 2, 3000,
                      "the picture's pixels inside the clip")
            compare(clipped.view.detailTileCount, 4)
        }

        // Transparency lets the backdrop through in proportion to the coverage.
        function test_translucentPictureBlendsWithTheBackdrop() {
            const item = createTemporaryObject(imageViewComponent, host)
            item.qimage = PreviewTestImages.translucent(200, 150, "red", 128)
            tryCompare(item, "updated", true)
            waitForRendering(host)
            const pixel = grabImage(host).pixel(100, 75)
            verify(Math.abs(pixel.r - 0.5) < 0.03 && Math.abs(pixel.g - 0.5) < 0.03 && pixel.b < 0.03,
                   "half red over lime: got " + pixel)
        }

        function test_sizeIsKnownWhenThePictureChanges() {
            const item = createTemporaryObject(imageViewComponent, host)
            let sizeAtSignal
            item.qimageChanged.connect(() => sizeAtSignal = item.imageSize)
            item.qimage = PreviewTestImages.solid(30, 20, "red")
            compare(sizeAtSignal, Qt.size(30, 20))
            compare(item.updated, false)
            tryCompare(item, "updated", true)
            item.qimage = imageUtils.blankImage()
            compare(item.imageSize, Qt.size(0, 0))
        }
    }
}
