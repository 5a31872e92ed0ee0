import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 900
    height: 600

    QtObject {
        id: fakeControls
        property var stored: []
        function setCropRatio(size) { stored.push(size); handles.cropAspectRatio = size }
    }

    Item {
        id: overlay
        anchors.fill: parent

        // As the crop view places it (anchored, so a drag cannot move it): the sides opposite the
        // held ones stay, an axis with no held side stays centred.
        Item {
            id: selector

            anchors.centerIn: parent
            anchors.alignWhenCentered: false

            function place(w, h) {
                const sides = handles.lockedSides
                const right = x + width
                const bottom = y + height
                const left = x
                const top = y
                width = Math.max(1, w)
                height = Math.max(1, h)
                const newX = sides & 1 ? right - width : sides & 2 ? left : (overlay.width - width) / 2
                const newY = sides & 4 ? bottom - height : sides & 8 ? top : (overlay.height - height) / 2
                anchors.horizontalCenterOffset = newX - (overlay.width - width) / 2
                anchors.verticalCenterOffset = newY - (overlay.height - height) / 2
            }

            CropHandles {
                id: handles
                anchors.fill: parent
                controlState: fakeControls
                target: selector
                cropAspectRatio: Qt.size(4, 5)
                onSetSize: (w, h) => selector.place(w, h)
            }
        }
    }

    TestCase {
        name: "CropHandles"
        when: windowShown

        function init() {
            selector.place(400, 500)
            handles.cropAspectRatio = Qt.size(0, 0)
            handles.cropAspectRatio = Qt.size(4, 5)
            fakeControls.stored = []
        }

        function area(name) {
            return findChild(handles, name)
        }

        function test_swappedRatioTurnsTheSelection() {
            handles.cropAspectRatio = Qt.size(5, 4)
            compare(selector.width, 500)
            compare(selector.height, 400)
        }

        function test_lockedLeftEdgeFollowsThePointer() {
            handles.cropAspectRatio = Qt.size(16, 9)
            const left = area("leftEdge")
            const start = left.mapFromItem(overlay, selector.x - 4, 300)
            mousePress(left, start.x, start.y)
            compare(handles.lockedSides, 1)
            compare(selector.width, 400)   // a press alone changes nothing
            const target = left.mapFromItem(overlay, 50, 300)
            mouseMove(left, start.x - 5, start.y)
            mouseMove(left, target.x, target.y)
            mouseRelease(left, target.x, target.y)
            compare(handles.lockedSides, 0)
            fuzzyCompare(selector.width, 600, 1e-9)
            fuzzyCompare(selector.height, 337.5, 1e-9)
            fuzzyCompare(selector.x, 50, 1e-9)
            compare(fakeControls.stored.length, 0)
        }

        function test_freeCornerStoresTheSelectionProportions() {
            handles.cropAspectRatio = Qt.size(-400, -500)
            const corner = area("bottomRightCorner")
            // A press inside the area away from the exact corner moves the corner to the pointer.
            const press = corner.mapFromItem(overlay, 655, 555)
            mousePress(corner, press.x, press.y)
            tryCompare(selector, "width", 405)
            compare(selector.height, 505)
            const p = corner.mapFromItem(overlay, 700, 480)
            mouseMove(corner, p.x, p.y)
            tryCompare(selector, "width", 450)
            compare(selector.height, 430)
            compare(Qt.point(selector.x, selector.y), Qt.point(250, 50))
            mouseRelease(corner, p.x, p.y)
            compare(fakeControls.stored, [Qt.size(-405, -505), Qt.size(-450, -430)])
        }

        function test_refitKeepsOnlyALockedRatio_data() {
            return [
                { tag: "locked, side held", ratio: Qt.size(4, 5), edge: "leftEdge", expected: Qt.size(300, 375) },
                { tag: "free, side held", ratio: Qt.size(-400, -500), edge: "leftEdge", expected: Qt.size(300, 450) },
                { tag: "free, top held", ratio: Qt.size(-400, -500), edge: "topEdge", expected: Qt.size(300, 450) },
            ]
        }

        // The overlay refits a selection stopped at the image's edge; a free ratio keeps the other axis.
        function test_refitKeepsOnlyALockedRatio(data) {
            handles.cropAspectRatio = data.ratio
            const edge = area(data.edge)
            mousePress(edge)
            const size = handles.fixAspectRatio(300, 450)
            mouseRelease(edge)
            fuzzyCompare(size.width, data.expected.width, 1e-9)
            fuzzyCompare(size.height, data.expected.height, 1e-9)
        }

        function test_unlockThenLockRefits() {
            selector.width = 400
            selector.height = 300
            handles.cropAspectRatio = Qt.size(-4, -3)
            compare(selector.width, 400)
            handles.cropAspectRatio = Qt.size(1, 1)
            compare(selector.width, 300)
            compare(selector.height, 300)
            compare(fakeControls.stored.length, 0)
        }
    }
}
