import QtQuick

// Draws its source with the colour outside `exclude` scaled by `amount` (0 black, 1 unchanged);
// alpha is kept everywhere.
ShaderEffect {
    // IN: the ShaderEffectSource to draw
    required property var source
    // IN: factor for the colour outside the exclusion; a real, as Qt Quick hands a whole number to
    // the shader as integer bits
    required property real amount
    // IN: the area left unchanged, as fractions of the item (x, y, width, height)
    required property rect exclude

    anchors.fill: parent
    fragmentShader: "qrc:/shaders/darken.frag.qsb"
}
