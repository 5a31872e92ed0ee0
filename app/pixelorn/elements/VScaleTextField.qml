import QtQuick

// The number field preset for an output width, height or scale.
VLabelledTextField {
    id: _top

    enum Type { Width = 0, Height = 1, Scale = 2 }

    // IN
    required property int type

    minValue: 0
    maxValue: 32000
    decimals: type === VScaleTextField.Type.Scale ? 1 : 0
    units: type === VScaleTextField.Type.Scale ? "X" : "PX"
    label: type === VScaleTextField.Type.Width ? "W" : type === VScaleTextField.Type.Height ? "H" : "S"
}
