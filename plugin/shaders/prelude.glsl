// Constants and helpers shared by the tile program's stages.
const float PI = 3.14159265358979;

// Turns a vector by a radians counter-clockwise.
mat2 tmzRot(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

float tmzLuma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}
