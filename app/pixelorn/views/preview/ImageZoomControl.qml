import QtQuick
import QtQuick.Layouts

import pixelorn
import "PreviewMath.js" as PreviewMath

// The zoom selector: fixed steps and a Fit entry. The value of the entry last activated is the
// preview's zoom (1 = 100 %).
Item {
    id: _top

    // IN
    required property real fitScale

    // OUT
    readonly property alias currentZoom: zoomControl.currentZoom

    function incrementCurrentIndex() {
        if (zoomControl.currentIndex < zoomControl.count - 1)
            _private.activate(zoomControl.currentIndex + 1)
    }

    function decrementCurrentIndex() {
        if (zoomControl.currentIndex > 0)
            _private.activate(zoomControl.currentIndex - 1)
    }

    function setToFit() {
        _private.activate(_private.indexOfValue(fitScale))
    }

    function setToDefault() {
        if (fitScale > 1)
            setToFit()
        else
            _private.activate(_private.indexOfValue(1))
    }

    QtObject {
        id: _private

        function indexOfValue(value) {
            return zoomControl.model.findIndex(entry => entry.value === value)
        }

        // Selects the entry at `index` (-1 clears the selection) and makes it the zoom.
        function activate(index) {
            zoomControl.currentIndex = index
            const entry = index >= 0 ? zoomControl.model[index] : undefined
            zoomControl.previousZoomText = entry ? entry.text : ""
            zoomControl.currentZoom = entry ? entry.value : undefined
        }

        function rebuild() {
            zoomControl.model = PreviewMath.zoomEntries(_top.fitScale,
                percent => "Fit " + baseTheme.richTextColor(percent, baseTheme.color.base30))
            const previous = zoomControl.previousZoomText
            if (!previous) {
                _top.setToDefault()
                return
            }
            const index = zoomControl.model.findIndex(entry => entry.text === previous)
            if (index >= 0)
                activate(index)
            else
                _top.setToFit()
        }
    }

    onFitScaleChanged: _private.rebuild()
    Component.onCompleted: _private.rebuild()

    RowLayout {
        anchors.fill: parent

        VComboBox {
            id: zoomControl

            property var previousZoomText
            property var currentZoom

            Layout.fillWidth: true
            Layout.fillHeight: true
            model: []
            font.pointSize: baseTheme.pointSize(12)
            popupDirection: VComboBox.Direction.Up
            enableRichText: true
            focusPolicy: Qt.NoFocus
            icon: baseTheme.icon.magnifyingGlass
            onActivated: index => _private.activate(index)
        }
    }
}
