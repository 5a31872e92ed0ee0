import QtQuick

import "PreviewMath.js" as PreviewMath

// Whether a result item may be shown: its result belongs to the visible region and has been drawn
// since the input image last changed. A result made from the very record shown (same "uid") was
// drawn for it, however often that record is handed over again.
QtObject {
    id: _top

    // IN
    required property var procResult
    required property rect roi
    required property var resultItem
    required property var imageData

    // OUT
    readonly property bool isUpdated: hasPicture && PreviewMath.sameRect(procResult.requestRoi, roi)
                                      && resultItem.updated && (madeFromShownRecord || !imageChanged)
    // An empty image handle is a valid value but no picture: only a size tells. A result made from
    // another input (another image, or this one before a crop) is none either.
    readonly property bool hasPicture: !!procResult && imageUtils.isValidVariant(procResult.image)
                                       && imageUtils.imageSize(procResult.image).width > 0 && madeFromImage
    readonly property bool madeFromImage: {
        const made = procResult ? procResult.uid : undefined
        const shown = imageData ? imageData.uid : undefined
        return !made || !shown || made === shown
    }
    readonly property bool madeFromShownRecord: !!procResult && !!procResult.uid && !!imageData
                                                && procResult.uid === imageData.uid
    readonly property var picture: hasPicture ? procResult.image : imageUtils.blankImage()
    property bool imageChanged: false

    onImageDataChanged: imageChanged = true
    readonly property Connections _updates: Connections {
        target: _top.resultItem
        function onUpdatedChanged() {
            if (_top.resultItem.updated)
                _top.imageChanged = false
        }
    }
}
