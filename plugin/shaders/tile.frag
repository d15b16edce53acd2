// Every output pixel finds the tiles of the nearby rows and slots that can cover it and
// composites them; the vertices only mark the areas (whole output or each slice).
uniform sampler2D uImg[4];  // images of sources A..D
uniform sampler2D uVideo;   // the incoming video
uniform vec4 uSrcA[4];      // size, rotation (rad), shift x, shift y
uniform vec4 uSrcB[4];      // has image, aspect, from video, 0
uniform vec4 uPat;          // pattern source ids
uniform vec4 uLine;         // tiles, gap, pattern length, start offset
uniform vec4 uScale;        // scale, scale x, scale y, lock aspect
uniform vec4 uMove;         // direction (0 L 1 R 2 U 3 D), offset (tiles), line position, spin angle
uniform vec4 uRows;         // rows, row gap, alternate, remove black
uniform vec4 uPop;          // on, scale, position (tiles from the start), 0
uniform vec4 uVid;          // video aspect, straight alpha, max uv x, max uv y
uniform float uFit;         // tall areas run vertically, wide areas horizontally
uniform vec4 uReach;        // neighbour tiles / rows that can reach a pixel: without pop (x, y), near the popped tile (z, w)

in vec2 vUV;
flat in vec2 vSize;
flat in float vIdx;
in vec2 vScreen;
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

vec4 fetch(int id, vec2 uv, vec2 gx, vec2 gy)
{
    if (uSrcB[id].z > 0.5) {
        // The video comes bottom row first; its scale leaves out a host texture's padding.
        vec4 c = textureGrad(uVideo, uv * uVid.zw, gx * uVid.zw, gy * uVid.zw);
        if (uVid.y > 0.5)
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
    for (int s = 0; s <= id; ++s)
        if (s == id)
            c = textureGrad(uImg[s], t, gx, gy);
    return c;
}

void main()
{
    vec2 area = vUV * vSize;
    vec2 dax = dFdx(area);
    vec2 day = dFdy(area);

    float d = uMove.x;
    if (uFit > 0.5) {
        if (vSize.y > 1.15 * vSize.x && d < 1.5)
            d += 2.0;
        else if (vSize.x > 1.15 * vSize.y && d > 1.5)
            d -= 2.0;
    }
    bool vertical = d > 1.5;

    float lineLength = vertical ? vSize.y : vSize.x;
    float tiles = max(uLine.x, 1.0);
    float pitch = lineLength / tiles;
    float along = vertical ? vSize.y - area.y : area.x;
    float across = vertical ? area.x - vSize.x * (0.5 + 0.5 * uMove.z)
                            : area.y - vSize.y * (0.5 + 0.5 * uMove.z);

    int rows = max(int(uRows.x + 0.5), 1);
    float rs = pitch * uRows.y;
    float hrow = 0.5 * float(rows - 1);
    int rNear = int(clamp(floor(across / max(rs, 1e-3) + hrow + 0.5), 0.0, float(rows - 1)));

    float base = pitch / (1.0 + uLine.y) * uScale.x;
    int plen = max(int(uLine.z + 0.5), 1);
    bool popOn = uPop.x > 0.5;

    vec4 acc = vec4(0.0);
    vec4 accP = vec4(0.0);

    int rr = popOn ? int(uReach.w + 0.5) : int(uReach.y + 0.5);
    for (int dr = -rr; dr <= rr; ++dr) {
        int r = rNear + dr;
        if (r < 0 || r >= rows)
            continue;
        float sgn = (uRows.z > 0.5 && (r % 2) == 1) ? -1.0 : 1.0;
        float o = uMove.y * sgn;
        float cl = across - (float(r) - hrow) * rs;
        float xt = along / pitch - o;
        float k0 = floor(xt);

        // Only pixels near the magnifier pay for its larger reach.
        int tr = (popOn && abs(xt - (uPop.z - o)) < uReach.z + 1.5) ? int(uReach.z + 0.5) : int(uReach.x + 0.5);
        for (int j = -tr; j <= tr; ++j) {
            float k = k0 + float(j);
            float pos = k + 0.5 + o;

            float bump = 0.0;
            if (popOn) {
                float dd = pos - uPop.z;
                bump = abs(dd) < 1.0 ? 0.5 + 0.5 * cos(PI * dd) : 0.0;
            }
            bool popped = bump >= 0.5;

            // Floor-based mod: the pattern continues through negative slots.
            int slot = clamp(int(mod(k + uLine.w, float(plen))), 0, plen - 1);
            int id = clamp(int(uPat[slot] + 0.5), 0, 3);
            vec4 src = uSrcA[id];
            vec4 info = uSrcB[id];

            float sz = base * src.x * (1.0 + (uPop.y - 1.0) * bump);
            vec2 box = vec2(sz * uScale.y, sz * uScale.z);

            float la = (xt - (k + 0.5)) * pitch;
            vec2 p = vertical ? vec2(cl, -la) : vec2(la, cl);
            p -= src.zw * base * src.x;

            float ang = src.y + uMove.w;
            mat2 R = tmzRot(-ang);
            p = R * p;

            bool hasImg = info.x > 0.5 || info.z > 0.5;
            float asp = hasImg ? max(info.y, 1e-3) : 1.0;
            vec2 wh = box;
            if (uScale.w > 0.5) {
                wh = vec2(box.x, box.x / asp);
                if (wh.y > box.y)
                    wh = vec2(box.y * asp, box.y);
            }
            wh = max(wh, vec2(1e-3));
            vec2 uv = p / wh + 0.5;
            if (uv.x < -0.01 || uv.y < -0.01 || uv.x > 1.01 || uv.y > 1.01)
                continue;

            vec2 gx = (R * dax) / wh;
            vec2 gy = (R * day) / wh;

            vec4 c;
            if (hasImg) {
                c = fetch(id, clamp(uv, 0.0, 1.0), gx, gy);
                vec2 fw = abs(gx) + abs(gy) + 1e-6;
                vec2 e = min(uv, 1.0 - uv) / fw;
                c *= clamp(min(e.x, e.y) + 0.5, 0.0, 1.0);
            } else {
                c = placeholder(id, uv - 0.5, max(length(gx) + length(gy), 1e-3));
            }

            if (uRows.w > 0.5) {
                float lum = tmzLuma(c.rgb / max(c.a, 1e-4));
                c *= smoothstep(0.035, 0.16, lum);
            }

            if (popped)
                accP = c + accP * (1.0 - c.a);
            else
                acc = c + acc * (1.0 - c.a);
        }
    }

    fragColor = accP + acc * (1.0 - accP.a);
}
