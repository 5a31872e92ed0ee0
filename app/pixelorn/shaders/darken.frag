#version 440
// Scales the colour outside the exclusion rectangle (x, y, width, height in item fractions) by
// `amount`; the border of the exclusion and alpha stay unchanged.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float amount;
    vec4 exclude;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 color = texture(source, qt_TexCoord0);
    vec2 uv = qt_TexCoord0;
    bool outside = exclude.x > uv.x || exclude.y > uv.y
                   || exclude.x + exclude.z < uv.x || exclude.y + exclude.w < uv.y;
    fragColor = outside ? vec4(color.rgb * amount, color.a) : color;
}
