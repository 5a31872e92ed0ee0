#version 440
// Keeps the source left of the divider; transparent from the divider on.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float dividerValueX;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 color = texture(source, qt_TexCoord0);
    fragColor = qt_TexCoord0.x < dividerValueX ? color : vec4(0.0);
}
