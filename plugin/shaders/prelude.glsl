// Constants and helpers shared by the framework's fragment stages.
const float PI = 3.14159265358979;
const float TAU = 6.28318530717959;

// Turns a vector by a radians counter-clockwise.
mat2 tmzRot(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

vec3 tmzHsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.x + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

float tmzHash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float tmzHash1(float n)
{
    return fract(sin(n * 91.3458) * 47453.5453);
}

float tmzLuma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}
