layout(location = 0) in vec2 aPos;   // normalised device coordinates
layout(location = 1) in vec2 aUV;    // 0..1 inside the area, y upward
layout(location = 2) in vec2 aSize;  // area size in output pixels
layout(location = 3) in float aIdx;  // area number

out vec2 vUV;
flat out vec2 vSize;
flat out float vIdx;
out vec2 vScreen;

void main()
{
    vUV = aUV;
    vSize = aSize;
    vIdx = aIdx;
    vScreen = aPos * 0.5 + 0.5;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
