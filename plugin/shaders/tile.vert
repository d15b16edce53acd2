layout(location = 0) in vec2 aPos;   // normalised device coordinates
layout(location = 1) in vec2 aUV;    // 0..1 inside the area, y upward
layout(location = 2) in vec2 aSize;  // area size in output pixels
layout(location = 3) in float aIdx;  // area number

out vec2 vUV;
flat out vec2 vSize;
flat out float vIdx;
out vec2 vScreen;
out float gl_ClipDistance[2];

// Per source and area, the same for every pixel, so worked out here once instead of per tile:
// the turn from area into tile space (the columns of the 2 x 2 matrix), and the tile's size
// before Pop with its shift, in pixels.
flat out vec4 vSourceTurn[4];
flat out vec3 vSourcePlace[4];

// How far from its row's centre line, across the line, a source's tile can colour a pixel.
float crossExtent(Source s, bool vertical, float baseSize)
{
    float size = baseSize * abs(s.size) * (popOn ? max(abs(popScale), 1.0) : 1.0);
    vec2 picture = pictureSize(size * abs(stretch), s.aspect);
    float angle = s.rotation + spinAngle;
    vec2 halfSize = tileHalfExtent(max(picture, vec2(1e-3)), angle);
    float c = abs(cos(angle));
    float sn = abs(sin(angle));
    float turned = vertical ? c * halfSize.x + sn * halfSize.y : sn * halfSize.x + c * halfSize.y;
    float shift = baseSize * abs(s.size) * abs(vertical ? s.shift.x : s.shift.y);
    return turned + shift;
}

// Pixels outside the band of rows come out transparent, so they are clipped away before they
// cost a fragment.
void clipToRows(LineFrame f, vec2 area)
{
    float across = lineCoords(f, area, aSize).y;
    float extent = 0.0;
    for (int id = 0; id < 4; ++id)
        extent = max(extent, crossExtent(source(id), f.vertical, abs(f.baseSize)));
    float band = 0.5 * float(rowCount - 1) * abs(f.rowSpacing) + extent + 1.0;
    // A bound that is not a finite number clips nothing.
    if (!(band < 1e30))
        band = 1e30;
    gl_ClipDistance[0] = band + across;
    gl_ClipDistance[1] = band - across;
}

void placeSources(LineFrame f)
{
    for (int id = 0; id < 4; ++id) {
        Source s = source(id);
        mat2 turn = tmzRot(-(s.rotation + spinAngle));
        vSourceTurn[id] = vec4(turn[0], turn[1]);
        vSourcePlace[id] = vec3(f.baseSize * s.size, s.shift * f.baseSize * s.size);
    }
}

void main()
{
    unpackUniforms();
    vUV = aUV;
    vSize = aSize;
    vIdx = aIdx;
    vScreen = aPos * 0.5 + 0.5;
    gl_Position = vec4(aPos, 0.0, 1.0);

    LineFrame f = lineFrame(aSize);
    placeSources(f);
    clipToRows(f, aUV * aSize);
}
