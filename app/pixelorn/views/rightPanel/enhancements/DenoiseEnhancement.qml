import QtQuick
import QtQuick.Layouts
import pixelorn

// Controls of the "Denoise" section: the model and two strengths.
ColumnLayout {
    id: _top

    // IN
    required property var controlState

    spacing: 16
    clip: true

    ModelList {
        id: models
        objectName: "models"
        controlState: _top.controlState
        category: "Denoise"
        defaultModel: "Low Light"
        model: [{ text: "Normal", value: "Low Light" }, { text: "Strong", value: "Severe Noise" }]
    }

    StrengthSlider {
        objectName: "strength"
        controlState: _top.controlState
        category: "Denoise"
        key: "param1"
        labelText: "Strength"
        autoValue: models.sliderMark(key)
    }

    StrengthSlider {
        objectName: "detail"
        controlState: _top.controlState
        category: "Denoise"
        key: "param2"
        labelText: "Detail"
        autoValue: models.sliderMark(key)
        Layout.bottomMargin: 16
    }
}
