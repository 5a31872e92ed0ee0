import QtQuick

// Draws its source left of the divider and nothing from the divider on.
ShaderEffect {
    // IN: the ShaderEffectSource to draw
    required property var source
    // IN: divider position from 0 (left edge) to 1 (right edge)
    property double dividerValueX: 0.5

    anchors.fill: parent
    fragmentShader: "qrc:/shaders/split-view.frag.qsb"
}
