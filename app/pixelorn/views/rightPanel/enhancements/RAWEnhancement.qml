import QtQuick
import QtQuick.Layouts
import pixelorn

// Controls of the "RAW" section: the model and two strengths, with keys of their own for the
// strong model, which start from the normal model's until set. Files that only take the linear
// model show no model choice.
ColumnLayout {
    id: _top

    // IN
    required property var controlState

    spacing: 10
    clip: true

    QtObject {
        id: _state

        readonly property bool strong: models.storedModel === "RAW Strong"
        readonly property string strengthKey: strong ? "param1_strong" : "param1"
        readonly property string detailKey: strong ? "param2_strong" : "param2"
    }

    ModelList {
        id: models
        objectName: "models"
        controlState: _top.controlState
        category: "RAW"
        visible: storedModel !== "Linear RAW"
        model: [{ text: "Normal", value: "RAW" }, { text: "Strong", value: "RAW Strong" }]
    }

    StrengthSlider {
        objectName: "strength"
        controlState: _top.controlState
        category: "RAW"
        key: _state.strengthKey
        fallbackKey: _state.strong ? "param1" : ""
        labelText: "Strength"
        autoValue: models.sliderMark(key)
    }

    StrengthSlider {
        objectName: "detail"
        controlState: _top.controlState
        category: "RAW"
        key: _state.detailKey
        fallbackKey: _state.strong ? "param2" : ""
        labelText: "Detail"
        autoValue: models.sliderMark(key)
        Layout.bottomMargin: 10
    }
}
