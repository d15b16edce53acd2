// What both stages of the tile program share: the line frame an area's tiles are laid out in.
// The uniforms, the values each stage unpacks them into (unpackUniforms(), called first) and
// struct Source with source(id) come before this file, made from the component tables of
// plugin/tile_uniforms.cpp; so do the reach caps kMaxTileReach and kMaxRowReach and the edge
// margin kEdgeMargin.

// How far past a picture's edge the one-pixel fade of its border reaches, in pixels: half a
// pixel's footprint, which a turn by `angle` widens along the picture's axes (to half a pixel's
// diagonal at 45 degrees). kFadeReach is the most it can be.
float fadeReach(float angle)
{
    return 0.5 * (abs(cos(angle)) + abs(sin(angle)));
}
const float kFadeReach = 0.7072;

// Whether a place in a tile's picture (its uv) is within the tile's reach: kEdgeMargin past the
// picture's edges, or `fade` (in uv) where the border's fade reaches further. And how far the
// reach extends either way from the picture's centre, in pixels, for a picture turned by
// `angle`: one statement of the tile's extent for both stages.
bool withinTile(vec2 uv, vec2 fade)
{
    vec2 margin = max(vec2(kEdgeMargin), fade);
    return !(uv.x < -margin.x || uv.y < -margin.y || uv.x > 1.0 + margin.x || uv.y > 1.0 + margin.y);
}

vec2 tileHalfExtent(vec2 picture, float angle)
{
    return max((0.5 + kEdgeMargin) * picture, 0.5 * picture + fadeReach(angle));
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
