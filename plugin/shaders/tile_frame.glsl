// What both stages of the tile program share: the line frame an area's tiles are laid out in.
// The uniforms, the values each stage unpacks them into (unpackUniforms(), called first) and
// struct Source with source(id) come before this file, made from the component tables of
// plugin/tile_uniforms.cpp; so do the reach caps kMaxTileReach and kMaxRowReach.

// A tile colours the pixels whose place in its picture lies within kEdgeMargin of the picture
// (uv in [-kEdgeMargin, 1 + kEdgeMargin]): room for the border's one-pixel fade.
const float kEdgeMargin = 0.01;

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
