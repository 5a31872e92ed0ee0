#version 440
// Default geometry for the colour overlay.

layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 qt_TexCoord0;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float r;
    float g;
    float b;
} ubuf;

void main()
{
    qt_TexCoord0 = texcoord;
    gl_Position = ubuf.qt_Matrix * position;
}
