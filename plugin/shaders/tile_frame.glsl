// What both stages of the tile program share: the uniforms, unpacked once into named values, and
// the line frame an area's tiles are laid out in. Each stage calls unpackUniforms() first. The
// packing is TileUniforms' (plugin/tile_uniforms.h), checked against this file by a test; the reach
// caps kMaxTileReach and kMaxRowReach come before this file, from the same header.
uniform vec4 uSrcA[4];  // size, rotation (rad), shift x, shift y
uniform vec4 uSrcB[4];  // has image, aspect, from video, unused
uniform vec4 uPat;      // pattern source ids
uniform vec4 uLine;     // tiles, gap, pattern length, start offset
uniform vec4 uScale;    // scale, scale x, scale y, lock aspect
uniform vec4 uMove;     // direction (0 L 1 R 2 U 3 D), offset (tiles), line position, spin angle
uniform vec4 uRows;     // rows, row gap, alternate, remove black
uniform vec4 uPop;      // on, scale, position (tiles from the start), unused
uniform vec4 uVid;      // unused, straight alpha, max uv x, max uv y
uniform float uFit;     // tall areas run vertically, wide areas horizontally
uniform vec4 uReach;    // neighbour tiles / rows that can reach a pixel: without pop (x, y), near the popped tile (z, w)

// A tile colours the pixels whose place in its picture lies within kEdgeMargin of the picture
// (uv in [-kEdgeMargin, 1 + kEdgeMargin]): room for the border's one-pixel fade.
const float kEdgeMargin = 0.01;

// uLine
float tileCount;      // "Tiles", at least one slot
float gap;            // "Gap", between tiles, in tile sizes
int patternLength;    // of "Pattern"
float startOffset;    // the pattern position of "Start From"
int patternSource[4]; // uPat: the source id at each pattern position
// uScale
float scale;          // "Scale"
vec2 stretch;         // "Scale X", "Scale Y"
bool lockAspect;      // "Lock Aspect"
// uMove
float direction;      // "Direction": 0 Left, 1 Right, 2 Up, 3 Down
float moveOffset;     // slots the line has moved: the slide of "Speed" plus "Phase"
float linePos;        // "Line Pos", -1..1 across the area
float spinAngle;      // radians turned so far by "Spin"
// uRows
int rowCount;         // "Rows"
float rowGap;         // "Row Gap", centre to centre, in slots
bool alternate;       // "Alternate": odd rows run the other way
bool removeBlack;     // "Remove Black"
// uPop
bool popOn;           // "Pop"
float popScale;       // "Pop Scale"
float popPosition;    // the magnifier's place, in slots from the line start
// uVid
bool straightAlpha;   // "Straight Alpha"
vec2 videoExtent;     // the part of the input texture that holds the picture
// uFit
bool fitDirection;    // "Fit Direction" with "Each Slice"
// uReach
int tileReach;        // slots either side that a tile can reach from
int rowReach;         // rows either side
float popTileReach;   // the same near the magnifier
int popRowReach;

void unpackUniforms()
{
    tileCount = max(uLine.x, 1.0);
    gap = uLine.y;
    patternLength = max(int(uLine.z + 0.5), 1);
    startOffset = uLine.w;
    for (int i = 0; i < 4; ++i)
        patternSource[i] = clamp(int(uPat[i] + 0.5), 0, 3);

    scale = uScale.x;
    stretch = uScale.yz;
    lockAspect = uScale.w > 0.5;

    direction = uMove.x;
    moveOffset = uMove.y;
    linePos = uMove.z;
    spinAngle = uMove.w;

    rowCount = max(int(uRows.x + 0.5), 1);
    rowGap = uRows.y;
    alternate = uRows.z > 0.5;
    removeBlack = uRows.w > 0.5;

    popOn = uPop.x > 0.5;
    popScale = uPop.y;
    popPosition = uPop.z;

    straightAlpha = uVid.y > 0.5;
    videoExtent = uVid.zw;

    fitDirection = uFit > 0.5;

    tileReach = min(int(uReach.x + 0.5), kMaxTileReach);
    rowReach = min(int(uReach.y + 0.5), kMaxRowReach);
    popTileReach = min(uReach.z, float(kMaxTileReach));
    popRowReach = min(int(uReach.w + 0.5), kMaxRowReach);
}

// One source's settings (uSrcA, uSrcB).
struct Source {
    float size;       // "<L> Size"
    float rotation;   // "<L> Rotate", in radians
    vec2 shift;       // "<L> Shift X", "<L> Shift Y", in tile sizes
    bool shown;       // has a picture to show: an image or the video
    float aspect;     // the picture's width / height (1 for the placeholder badge)
    bool fromVideo;   // "Use Video" puts the input here
};

Source source(int id)
{
    Source s;
    s.size = uSrcA[id].x;
    s.rotation = uSrcA[id].y;
    s.shift = uSrcA[id].zw;
    s.fromVideo = uSrcB[id].z > 0.5;
    s.shown = uSrcB[id].x > 0.5 || s.fromVideo;
    s.aspect = s.shown ? max(uSrcB[id].y, 1e-3) : 1.0;
    return s;
}

// Whether a place in a tile's picture (its uv) is within the tile's reach, and how far the
// reach extends either way from the picture's centre: one statement of the tile's extent for
// both stages.
bool withinTile(vec2 uv)
{
    return !(uv.x < -kEdgeMargin || uv.y < -kEdgeMargin || uv.x > 1.0 + kEdgeMargin || uv.y > 1.0 + kEdgeMargin);
}

vec2 tileHalfExtent(vec2 picture)
{
    return (0.5 + kEdgeMargin) * picture;
}

// An area's line, in pixels: which way it runs, how long a slot is and where its rows lie.
struct LineFrame {
    bool vertical;
    float pitch;       // one slot along the line
    float rowSpacing;  // between neighbouring rows' centre lines
    float halfRows;    // row r's centre line lies (r - halfRows) x rowSpacing from the line's centre
    float baseSize;    // a tile before its source's size and Pop
};

// "Fit Direction" turns a line that runs along an area's short side; only the orientation
// changes, the sense of motion is in the sign of moveOffset.
bool runsVertically(vec2 size)
{
    float d = direction;
    if (fitDirection) {
        if (size.y > 1.15 * size.x && d < 1.5)
            d += 2.0;
        else if (size.x > 1.15 * size.y && d > 1.5)
            d -= 2.0;
    }
    return d > 1.5;
}

LineFrame lineFrame(vec2 size)
{
    LineFrame f;
    f.vertical = runsVertically(size);
    float lineLength = f.vertical ? size.y : size.x;
    f.pitch = lineLength / tileCount;
    f.rowSpacing = f.pitch * rowGap;
    f.halfRows = 0.5 * float(rowCount - 1);
    f.baseSize = f.pitch / (1.0 + gap) * scale;
    return f;
}

// A point of the area in the line frame: x along the line from its start (the left or top
// edge), y across it from the line's centre, which "Line Pos" moves between the edges.
vec2 lineCoords(LineFrame f, vec2 area, vec2 size)
{
    float along = f.vertical ? size.y - area.y : area.x;
    float across = f.vertical ? area.x - size.x * (0.5 + 0.5 * linePos)
                              : area.y - size.y * (0.5 + 0.5 * linePos);
    return vec2(along, across);
}

// The picture's size inside a tile box: the whole box, or with "Lock Aspect" the largest size of
// the picture's own aspect that fits.
vec2 pictureSize(vec2 box, float aspect)
{
    if (!lockAspect)
        return box;
    vec2 kept = vec2(box.x, box.x / aspect);
    return kept.y > box.y ? vec2(box.y * aspect, box.y) : kept;
}
