layout(location = 0) in vec2 aPos;   // normalised device coordinates
layout(location = 1) in vec2 aUV;    // 0..1 inside the area, y upward
layout(location = 2) in vec2 aSize;  // area size in output pixels
layout(location = 3) in float aIdx;  // area number

// Read here only to bound the band of rows; the fragment stage has the meanings.
uniform vec4 uSrcA[4];
uniform vec4 uSrcB[4];
uniform vec4 uLine;
uniform vec4 uScale;
uniform vec4 uMove;
uniform vec4 uRows;
uniform vec4 uPop;
uniform float uFit;

out vec2 vUV;
flat out vec2 vSize;
flat out float vIdx;
out vec2 vScreen;
out float gl_ClipDistance[2];

// How far from its row's centre line, across the line, a source's tile can colour a pixel.
float crossExtent(int id, bool vertical, float base)
{
    vec4 src = uSrcA[id];
    float sz = base * abs(src.x) * (uPop.x > 0.5 ? max(abs(uPop.y), 1.0) : 1.0);
    vec2 wh = sz * abs(uScale.yz);
    if (uScale.w > 0.5) {
        float asp = (uSrcB[id].x > 0.5 || uSrcB[id].z > 0.5) ? max(uSrcB[id].y, 1e-3) : 1.0;
        vec2 kept = vec2(wh.x, wh.x / asp);
        wh = kept.y > wh.y ? vec2(wh.y * asp, wh.y) : kept;
    }
    // A pixel is drawn while its tile uv lies within [-0.01, 1.01].
    vec2 halfSize = 0.51 * max(wh, vec2(1e-3));
    float ang = src.y + uMove.w;
    float c = abs(cos(ang));
    float s = abs(sin(ang));
    float turned = vertical ? c * halfSize.x + s * halfSize.y : s * halfSize.x + c * halfSize.y;
    float shift = base * abs(src.x) * abs(vertical ? src.z : src.w);
    return turned + shift;
}

void main()
{
    vUV = aUV;
    vSize = aSize;
    vIdx = aIdx;
    vScreen = aPos * 0.5 + 0.5;
    gl_Position = vec4(aPos, 0.0, 1.0);

    // Pixels outside the band of rows come out transparent, so they are clipped away before
    // they cost a fragment; the same line frame as the fragment stage, per area.
    float d = uMove.x;
    if (uFit > 0.5) {
        if (aSize.y > 1.15 * aSize.x && d < 1.5)
            d += 2.0;
        else if (aSize.x > 1.15 * aSize.y && d > 1.5)
            d -= 2.0;
    }
    bool vertical = d > 1.5;
    vec2 area = aUV * aSize;
    float pitch = (vertical ? aSize.y : aSize.x) / max(uLine.x, 1.0);
    float across = vertical ? area.x - aSize.x * (0.5 + 0.5 * uMove.z)
                            : area.y - aSize.y * (0.5 + 0.5 * uMove.z);
    int rows = max(int(uRows.x + 0.5), 1);
    float base = pitch / (1.0 + uLine.y) * uScale.x;
    float extent = 0.0;
    for (int id = 0; id < 4; ++id)
        extent = max(extent, crossExtent(id, vertical, abs(base)));
    float band = 0.5 * float(rows - 1) * abs(pitch * uRows.y) + extent + 1.0;
    // A bound that is not a finite number clips nothing.
    if (!(band < 1e30))
        band = 1e30;
    gl_ClipDistance[0] = band + across;
    gl_ClipDistance[1] = band - across;
}
