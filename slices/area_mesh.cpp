/*
 * Builds the draw-area vertices from a slice set, and the hash that tells whether they must be
 * rebuilt. buildAreaMesh turns each chosen slice's triangles into vertices positioned in NDC, with
 * uv taken from the slice's rectangle and the rectangle's edge lengths in output pixels. When no
 * slice yields an area, it falls back to one quad over the whole output. areaFingerprint hashes
 * the same inputs, so equal fingerprints mean equal meshes.
 */
#include "slices/area_mesh.h"

#include <algorithm>
#include <cmath>

#include "slices/geometry.h"

namespace tmz {

uint64_t areaFingerprint(bool eachSlice, const std::string& slicesText, const SliceSet* set,
                         int32_t width, int32_t height) {
    // The slice text and set hash enter only when eachSlice, so with it off, any text or set gives
    // the same fingerprint.
    uint64_t state = fnvU32(kFnvSeed, static_cast<uint32_t>(width));
    state = fnvU32(state, static_cast<uint32_t>(height));
    state = fnvU32(state, eachSlice ? 1u : 0u);
    if (eachSlice) {
        state = fnvBytes(state, slicesText.data(), slicesText.size());
        state = fnvU64(state, set ? set->contentHash : 0);
    }
    return state;
}

namespace {

void appendVertex(std::vector<float>& out, double x, double y, double u, double v, double w,
                  double h, int32_t index) {
    const float values[kAreaVertexFloats] = {
        static_cast<float>(x), static_cast<float>(y), static_cast<float>(u),
        static_cast<float>(v), static_cast<float>(w), static_cast<float>(h),
        static_cast<float>(index)};
    out.insert(out.end(), values, values + kAreaVertexFloats);
}

}  // namespace

AreaMesh buildAreaMesh(bool eachSlice, const std::string& slicesText, const SliceSet* set,
                       int32_t width, int32_t height) {
    AreaMesh mesh;
    if (set && eachSlice) {
        mesh.selected = set->filter(slicesText);
        // Composition units to output pixels: a 1920-wide composition drawn 960 wide gives sx =
        // 0.5.
        const double sx = width / set->compWidth;
        const double sy = height / set->compHeight;
        for (const Slice* slice : mesh.selected) {
            const Point& p0 = slice->rect[0];
            const Point& p1 = slice->rect[1];
            const Point& p3 = slice->rect[3];
            const double edgeA = std::hypot((p1.x - p0.x) * sx, (p1.y - p0.y) * sy);
            const double edgeB = std::hypot((p3.x - p0.x) * sx, (p3.y - p0.y) * sy);
            // Written negated so a NaN length is skipped too; with sx = 0.5, a 1.5-unit edge is
            // 0.75 px and the slice is dropped. Dropped slices stay in `selected` but get no area
            // number.
            if (!(edgeA >= 1.0) || !(edgeB >= 1.0)) continue;  // below one output pixel

            // The floor keeps a zero-width or zero-height bounding box from dividing by zero.
            const double spanX = std::max(slice->boundsMax.x - slice->boundsMin.x, 1e-9);
            const double spanY = std::max(slice->boundsMax.y - slice->boundsMin.y, 1e-9);
            for (int32_t index : slice->triangles) {
                const Point& p = slice->points[static_cast<size_t>(index)];
                double u = 0.0;
                double v = 0.0;
                if (!quadUV(slice->rect, p, u, v)) {
                    u = (p.x - slice->boundsMin.x) / spanX;
                    v = (p.y - slice->boundsMin.y) / spanY;
                }
                // y is negated into NDC's upward axis, and v is flipped to match.
                appendVertex(mesh.vertices, 2.0 * p.x / set->compWidth - 1.0,
                             1.0 - 2.0 * p.y / set->compHeight, u, 1.0 - v, edgeA, edgeB,
                             mesh.areaCount);
            }
            ++mesh.areaCount;
        }
    }
    // Also reached when eachSlice is on but every slice was too small.
    if (mesh.areaCount == 0) {
        static const float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : kCorners) {
            appendVertex(mesh.vertices, corner[0], corner[1], corner[0] * 0.5 + 0.5,
                         corner[1] * 0.5 + 0.5, width, height, 0);
        }
        mesh.areaCount = 1;
    }
    return mesh;
}

}  // namespace tmz
