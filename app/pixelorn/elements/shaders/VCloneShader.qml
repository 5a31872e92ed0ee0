import QtQuick

// Draws its source unchanged.
ShaderEffect {
    // IN: the ShaderEffectSource to draw
    required property var source

    anchors.fill: parent
    fragmentShader: "qrc:/shaders/clone.frag.qsb"
}
