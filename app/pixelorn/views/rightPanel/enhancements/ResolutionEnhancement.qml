import QtQuick
import QtQuick.Layouts
import pixelorn
import "UpscaleMath.js" as UpscaleMath

// Controls of the "Enhance" section: the model and three strengths. It also brings the stored
// output size within the limits of each image that becomes current.
ColumnLayout {
    id: _top

    // IN
    required property var controlState
    required property var scaleControlsRef
    required property var currentImage

    spacing: 16
    clip: true

    onCurrentImageChanged: applyUpscaleLimitsToScaleControls()
    Component.onCompleted: applyUpscaleLimitsToScaleControls()

    function applyUpscaleLimitsToScaleControls() {
        // While every image is being closed the last index is still current, with no image left.
        const index = controlState ? controlState.currentIndex : -1
        if (!scaleControlsRef || index < 0 || index >= controlState.loadedImages.length)
            return
        const entry = controlState.getControls(index).Enhance
        const params = entry && entry.params ? entry.params : {}
        const size = imageUtils.imageSize(currentImage)
        scaleControlsRef.controls = UpscaleMath.applyLimits(params, size.width, size.height,
                                                            scaleControlsRef.minScale, scaleControlsRef.maxScale)
    }

    QtObject {
        id: _state

        readonly property var autoEntry: {
            const settings = _top.controlState.currentControls.autoPilotSettings
            return settings && settings.Enhance ? settings.Enhance : {}
        }
        readonly property bool showFixCompression: models.storedModel === "Standard"
                                                   || models.storedModel === "High Fidelity"
    }

    QtObject {
        id: _private

        function autoMark(key) {
            if (_state.autoEntry.enabled !== true || _state.autoEntry.model !== models.currentValue)
                return -1
            const value = _state.autoEntry.params ? _state.autoEntry.params[key] : undefined
            return typeof value === "number" ? Math.max(1, Math.min(100, Math.round(value * 100))) : -1
        }
    }

    ModelList {
        id: models
        objectName: "models"
        controlState: _top.controlState
        category: "Enhance"
        defaultModel: "Standard"
        model: [{ text: "Standard", value: "Standard" }, { text: "High Fidelity", value: "High Fidelity" },
                { text: "Graphics", value: "CGI" }, { text: "Low Resolution", value: "Low Resolution" }]
        onModelStored: _top.controlState.setParams("Enhance", {
            param1: suppressNoise.value / 100, param2: removeBlur.value / 100, param3: fixCompression.value / 100
        })
    }

    StrengthSlider {
        id: suppressNoise
        objectName: "suppressNoise"
        controlState: _top.controlState
        category: "Enhance"
        key: "param1"
        labelText: "Suppress Noise"
        autoValue: _private.autoMark(key)
    }

    StrengthSlider {
        id: removeBlur
        objectName: "removeBlur"
        controlState: _top.controlState
        category: "Enhance"
        key: "param2"
        labelText: "Remove Blur"
        autoValue: _private.autoMark(key)
        Layout.bottomMargin: _state.showFixCompression ? 0 : 10
    }

    StrengthSlider {
        id: fixCompression
        objectName: "fixCompression"
        visible: _state.showFixCompression
        controlState: _top.controlState
        category: "Enhance"
        key: "param3"
        labelText: "Fix Compression"
        autoValue: _private.autoMark(key)
        Layout.bottomMargin: 10
    }

    Item { Layout.preferredHeight: 5 }
}
