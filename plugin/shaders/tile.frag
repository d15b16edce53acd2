// Every output pixel finds the tiles of the nearby rows and slots that can cover it and
// composites them; the vertices only mark the areas (whole output or each slice).
//
// Two walks over the candidate tiles: the first does only the geometry and marks which of them
// cover the pixel, the second samples only those, in the same order. A software renderer runs
// every branch for every pixel, so skipping a tile inside one walk saves nothing; a walk over
// the marked tiles is only as long as the most tiles covering any pixel it shades together.
// The loops are do-whiles: such a renderer runs a loop's body once more, masked off, to find
// that a while or for loop ends, and every body here has at least one pass to do.
uniform sampler2D uImg[4];  // images of sources A..D
uniform sampler2D uVideo;   // the incoming video

in vec2 vUV;
flat in vec2 vSize;
flat in float vIdx;
in vec2 vScreen;
flat in vec4 vSourceTurn[4];
flat in vec3 vSourcePlace[4];
out vec4 fragColor;

float sdBox(vec2 p, vec2 b, float r)
{
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Equilateral triangle of side 2r centred on the origin, apex toward +y.
float sdTri(vec2 p, float r)
{
    const float k = 1.7320508;
    p.x = abs(p.x) - r;
    p.y = p.y + r / k;
    if (p.x + k * p.y > 0.0)
        p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
    p.x -= clamp(p.x, -2.0 * r, 0.0);
    return -length(p) * sign(p.y);
}

// Coloured badges with a white mark, shown for a source that has no picture yet.
vec4 placeholder(int id, vec2 p, float aa)
{
    float d;
    float m;
    vec3 badge;
    if (id == 0) {
        d = length(p) - 0.45;
        m = sdTri(vec2(p.y, -p.x) * 1.2, 0.2);
        badge = vec3(1.0, 0.22, 0.32);
    } else if (id == 1) {
        d = sdBox(p, vec2(0.42, 0.42), 0.12);
        m = abs(length(p) - 0.2) - 0.055;
        badge = vec3(0.15, 0.75, 1.0);
    } else if (id == 2) {
        d = sdTri(p + vec2(0.0, 0.06), 0.5);
        m = length(p + vec2(0.0, 0.03)) - 0.1;
        badge = vec3(1.0, 0.78, 0.12);
    } else {
        d = sdBox(tmzRot(0.785398) * p, vec2(0.33, 0.33), 0.06);
        m = sdBox(p, vec2(0.13, 0.13), 0.03);
        badge = vec3(0.62, 0.38, 1.0);
    }
    float a = 1.0 - smoothstep(-aa, aa, d);
    float mk = 1.0 - smoothstep(-aa, aa, m);
    vec3 colour = mix(badge, vec3(1.0), mk);
    return vec4(colour * a, a);
}

vec4 fetch(Source s, int id, vec2 uv, vec2 gx, vec2 gy)
{
    if (s.fromVideo) {
        // The video comes bottom row first; its scale leaves out a host texture's padding.
        vec4 c = textureGrad(uVideo, uv * videoExtent, gx * videoExtent, gy * videoExtent);
        if (straightAlpha)
            c.rgb *= c.a;
        return c;
    }
    // Images keep their top row at t = 0.
    vec2 t = vec2(uv.x, 1.0 - uv.y);
    gx.y = -gx.y;
    gy.y = -gy.y;
    // One sampler per pass, indexed by the pass (the same for every pixel in it): a renderer
    // that runs every branch for every pixel, as software ones do, then samples only up to the
    // highest source among neighbouring pixels instead of all four images each time.
    vec4 c = vec4(0.0);
    int i = 0;
    do {
        if (i == id)
            c = textureGrad(uImg[i], t, gx, gy);
    } while (++i <= id);
    return c;
}

// One row as a pixel sees it.
struct Row {
    float offset;     // the row's moveOffset: reversed on odd rows with "Alternate"
    float across;     // the pixel's distance from the row's centre line
    float along;      // the pixel's place along the line in slots, in the row's moving frame
    float firstSlot;  // the slot the pixel lies in
};

Row rowAt(LineFrame f, vec2 at, int r)
{
    Row row;
    float sense = (alternate && (r % 2) == 1) ? -1.0 : 1.0;
    row.offset = moveOffset * sense;
    row.across = at.y - (float(r) - f.halfRows) * f.rowSpacing;
    row.along = at.x / f.pitch - row.offset;
    row.firstSlot = floor(row.along);
    return row;
}

// A tile's extent in slots (or rows) with the reach of its border's fade, which is in pixels,
// over a slot's (a row's) length.
float withFade(float extent, float length)
{
    return extent + kFadeReach / max(length, 1e-3);
}

// The whole slots (or rows) either side of a pixel's own that a tile of that extent reaches it
// from.
int steps(float extent, int cap)
{
    return min(int(extent + 0.5), cap);
}

// Slots either side of the pixel's own that can reach it; only pixels near the magnifier pay
// for its larger reach.
int tileSpan(LineFrame f, Row row)
{
    float popReach = withFade(popTileExtent, f.pitch);
    bool nearPop = popOn && abs(row.along - (popPosition - row.offset)) < popReach + 1.5;
    return steps(nearPop ? popReach : withFade(tileExtent, f.pitch), kMaxTileReach);
}

// Rows either side of the nearest one that can reach the pixel. A popped tile's centre lies
// within a slot of the magnifier and its picture within its reach of its centre, so a pixel
// further along than both (plus a slot to spare) is covered by unpopped tiles only, which reach
// no further across than rowExtent rows.
int rowSpan(LineFrame f, vec2 at)
{
    float across = abs(f.rowSpacing);
    int rows = steps(withFade(rowExtent, across), kMaxRowReach);
    int popRows = steps(withFade(popRowExtent, across), kMaxRowReach);
    if (!popOn)
        return rows;
    bool nearPop = abs(at.x / f.pitch - popPosition) < withFade(popTileExtent, f.pitch) + 2.5;
    return nearPop ? popRows : min(rows, popRows);
}

int nearestRow(LineFrame f, vec2 at)
{
    float r = floor(at.y / max(f.rowSpacing, 1e-3) + f.halfRows + 0.5);
    return int(clamp(r, 0.0, float(rowCount - 1)));
}

// A tile that may cover the pixel: its source, whether Pop magnifies it, and where the pixel
// falls in its picture.
struct Tile {
    int id;
    bool popped;    // its centre within half a slot of the magnifier
    vec2 uv;        // the pixel in the picture, 0..1 inside
    vec2 picture;   // the picture's size in pixels
    mat2 turn;      // from area into tile space
};

Tile tileAt(LineFrame f, Row row, float slot)
{
    Tile t;
    float centre = slot + 0.5 + row.offset;  // in slots from the line start, in the area's frame
    float bump = 0.0;
    if (popOn) {
        float fromPop = centre - popPosition;
        bump = abs(fromPop) < 1.0 ? 0.5 + 0.5 * cos(PI * fromPop) : 0.0;
    }
    t.popped = bump >= 0.5;

    // Floor-based mod: the pattern continues through negative slots.
    int position = clamp(int(mod(slot + startOffset, float(patternLength))), 0, patternLength - 1);
    t.id = patternSource[position];
    Source s = source(t.id);
    vec3 place = vSourcePlace[t.id];

    float size = place.x * (1.0 + (popScale - 1.0) * bump);
    vec2 box = vec2(size * stretch.x, size * stretch.y);
    float fromCentre = (row.along - (slot + 0.5)) * f.pitch;
    vec2 p = f.vertical ? vec2(row.across, -fromCentre) : vec2(fromCentre, row.across);
    p -= place.yz;
    vec4 turn = vSourceTurn[t.id];
    t.turn = mat2(turn.xy, turn.zw);
    p = t.turn * p;

    t.picture = max(pictureSize(box, s.aspect), vec2(1e-3));
    t.uv = p / t.picture + 0.5;
    return t;
}

// A pixel's steps in a tile's picture, in uv: one pixel along the output's x and y.
struct Footprint {
    vec2 gx;
    vec2 gy;
};

Footprint footprint(Tile t, vec2 dax, vec2 day)
{
    Footprint p;
    p.gx = (t.turn * dax) / t.picture;
    p.gy = (t.turn * day) / t.picture;
    return p;
}

// How far the border's fade runs either way of each edge, in uv: one pixel's footprint.
vec2 fadeWidth(Footprint p)
{
    return abs(p.gx) + abs(p.gy) + 1e-6;
}

// The fade reaches zero half its width past the edge, however small the tile.
bool covers(Tile t, vec2 dax, vec2 day)
{
    return withinTile(t.uv, 0.5 * fadeWidth(footprint(t, dax, day)));
}

// Bit (row - nearest row + kMaxRowReach) x 16 + (slot - first slot + kMaxTileReach): two rows of
// up to 13 slots per word, ascending in the order the tiles composite.
const int kRowBits = 16;

uvec4 coveringTiles(LineFrame f, vec2 at, int nearRow, vec2 dax, vec2 day)
{
    uvec4 covering = uvec4(0u);
    int rows = rowSpan(f, at);
    int dr = -rows;
    do {
        int r = nearRow + dr;
        if (r < 0 || r >= rowCount)
            continue;
        Row row = rowAt(f, at, r);
        int span = tileSpan(f, row);
        int j = -span;
        do {
            if (covers(tileAt(f, row, row.firstSlot + float(j)), dax, day)) {
                int bit = (dr + kMaxRowReach) * kRowBits + j + kMaxTileReach;
                covering[bit >> 5] |= 1u << uint(bit & 31);
            }
        } while (++j <= span);
    } while (++dr <= rows);
    return covering;
}

vec4 tileColour(Tile t, vec2 dax, vec2 day)
{
    Footprint p = footprint(t, dax, day);
    Source s = source(t.id);
    vec4 c;
    if (s.shown) {
        c = fetch(s, t.id, clamp(t.uv, 0.0, 1.0), p.gx, p.gy);
        // Fades the picture's border over one pixel, half coverage exactly on the edge.
        vec2 e = min(t.uv, 1.0 - t.uv) / fadeWidth(p);
        c *= clamp(min(e.x, e.y) + 0.5, 0.0, 1.0);
    } else {
        c = placeholder(t.id, t.uv - 0.5, max(length(p.gx) + length(p.gy), 1e-3));
    }
    if (removeBlack) {
        float lum = tmzLuma(c.rgb / max(c.a, 1e-4));
        c *= smoothstep(0.035, 0.16, lum);
    }
    return c;
}

// Each covering tile over the ones before it; popped tiles over all the others.
vec4 composite(LineFrame f, vec2 at, int nearRow, uvec4 covering, vec2 dax, vec2 day)
{
    vec4 ordinary = vec4(0.0);
    vec4 popped = vec4(0.0);
    // One walk over all four words, lowest bit first; some bit is set (see main).
    do {
        int word = covering.x != 0u ? 0 : covering.y != 0u ? 1 : covering.z != 0u ? 2 : 3;
        uint bits = covering[word];
        int bit = word * 32 + findLSB(bits);
        covering[word] = bits & (bits - 1u);
        Row row = rowAt(f, at, nearRow + bit / kRowBits - kMaxRowReach);
        Tile t = tileAt(f, row, row.firstSlot + float(bit % kRowBits - kMaxTileReach));
        vec4 c = tileColour(t, dax, day);
        if (t.popped)
            popped = c + popped * (1.0 - c.a);
        else
            ordinary = c + ordinary * (1.0 - c.a);
    } while (covering != uvec4(0u));
    return popped + ordinary * (1.0 - popped.a);
}

void main()
{
    unpackUniforms();
    vec2 area = vUV * vSize;
    vec2 dax = dFdx(area);
    vec2 day = dFdy(area);

    LineFrame f = lineFrame(vSize);
    vec2 at = lineCoords(f, area, vSize);
    int nearRow = nearestRow(f, at);
    uvec4 covering = coveringTiles(f, at, nearRow, dax, day);
    // Under the premultiplied blend an uncovered pixel would only add transparent black.
    if (covering == uvec4(0u))
        discard;
    fragColor = composite(f, at, nearRow, covering, dax, day);
}
