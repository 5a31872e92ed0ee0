import QtQuick
import VImageDisplay

import pixelorn
import "faces"

// The overview of the whole input image with a frame around the region the preview shows.
// Presses, drags and releases over the image are reported in the image rectangle's coordinates.
Rectangle {
    id: _top

    // IN
    required property var imageData
    required property var roi
    required property size size
    required property var mask
    required property var faceLandmarks
    required property var selectedFaces
    required property bool showMask
    required property bool showFaces
    property bool showBefore: false

    // OUT
    readonly property alias navItem: navItem
    readonly property alias panning: _private.panning

    signal pressed(var mouse)
    signal positionChanged(var mouse)
    signal released(var mouse)

    color: baseTheme.color.base70

    QtObject {
        id: _private
        property bool panning: false
        readonly property real dpr: osUtils.devicePixelRatio
    }

    Item {
        id: navItem
        anchors.fill: parent

        readonly property point o: navPreview.offset
        readonly property rect fillRect: Qt.rect(o.x, o.y, width - 2 * o.x, height - 2 * o.y)
        readonly property rect roi: _top.size.width > 0 && _top.size.height > 0 && _top.roi
            ? Qt.rect(_top.roi.x / _top.size.width * fillRect.width + o.x,
                      _top.roi.y / _top.size.height * fillRect.height + o.y,
                      _top.roi.width / _top.size.width * fillRect.width,
                      _top.roi.height / _top.size.height * fillRect.height)
            : Qt.rect(0, 0, 0, 0)

        QImageView {
            id: navPreview
            objectName: "navPreview"
            anchors.fill: parent
            name: "Navigator"
            fitSize: Qt.size(navItem.width * _private.dpr, navItem.height * _private.dpr)
            metadata: _top.imageData && _top.imageData.metadata ? _top.imageData.metadata : ({})
            qimage: _top.imageData && imageUtils.isValidVariant(_top.imageData.image) ? _top.imageData.image
                                                                                       : imageUtils.blankImage()
        }

        QImageView {
            id: maskLayer
            anchors.fill: parent
            visible: _top.showMask
            opacity: 0.5
            name: "Navigator Mask"
            qimage: imageUtils.isValidVariant(_top.mask) ? _top.mask : imageUtils.blankImage()
            fitSize: navPreview.fitSize
            dontHideWhileGenerating: true
        }

        FacesPreview {
            x: navItem.fillRect.x
            y: navItem.fillRect.y
            width: navItem.fillRect.width
            height: navItem.fillRect.height
            visible: _top.showFaces
            faceLandmarks: _top.faceLandmarks
            selectedFaces: _top.selectedFaces
            currentZoom: _top.size.height > 0 ? height / _top.size.height : 1
            roi: Qt.rect(0, 0, _top.size.width, _top.size.height)
            small: true
        }

        Rectangle {
            id: frame
            objectName: "regionFrame"
            // Only around a region of a shown image: nothing while the navigator is empty.
            visible: navItem.roi.width > 0 && navItem.roi.height > 0
            width: Math.min(Math.max(8, navItem.roi.width), _top.width)
            height: Math.min(Math.max(8, navItem.roi.height), _top.height)
            x: Math.min(navItem.roi.x, _top.width - width)
            y: Math.min(navItem.roi.y, _top.height - height)
            color: "transparent"
            border.color: "white"

            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                color: "transparent"
                border.color: "black"
            }
        }

        MouseArea {
            id: navMouseArea
            x: navItem.fillRect.x
            y: navItem.fillRect.y
            width: navItem.fillRect.width
            height: navItem.fillRect.height
            hoverEnabled: true
            cursorShape: _private.panning ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: mouse => {
                _private.panning = true
                _top.pressed(mouse)
            }
            onPositionChanged: mouse => {
                if (_private.panning)
                    _top.positionChanged(mouse)
            }
            onReleased: mouse => {
                _private.panning = false
                _top.released(mouse)
            }
            // A press lost to a disabled navigator or a grab elsewhere ends the pan as a release does.
            onCanceled: {
                _private.panning = false
                _top.released(null)
            }
        }
    }
}
