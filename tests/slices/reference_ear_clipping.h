// The ear clipper as it first was: a plain scan from the first corner after every cut. The
// faster one in slices/geometry.cpp must give exactly its triangles; tests and the fuzz target
// compare the two.
#pragma once

#include <cstdint>
#include <vector>

#include "slices/geometry.h"

namespace tmztest {

// True when p lies inside triangle abc or on its edges, whatever the winding. Each e is p's side
// of one edge; a point is outside only when the signs are mixed, so a zero on an edge counts as
// inside.
inline bool referenceInside(const tmz::Point& a, const tmz::Point& b, const tmz::Point& c,
                            const tmz::Point& p) {
    const double e1 = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    const double e2 = (p.y - b.y) * (c.x - b.x) - (p.x - b.x) * (c.y - b.y);
    const double e3 = (p.y - c.y) * (a.x - c.x) - (a.y - c.y) * (p.x - c.x);
    const bool negative = e1 < 0.0 || e2 < 0.0 || e3 < 0.0;
    const bool positive = e1 > 0.0 || e2 > 0.0 || e3 > 0.0;
    return !(negative && positive);
}

// Returns flat index triples into points. Each round scans from remaining[0] for the first convex
// corner whose triangle holds no other remaining point, emits it and removes that corner. When no
// ear is found, the rest is fanned from remaining[0].
inline std::vector<int32_t> referenceTriangulate(const std::vector<tmz::Point>& points) {
    std::vector<int32_t> out;
    const size_t n = points.size();
    if (n < 3) return out;
    std::vector<int32_t> remaining(n);
    for (size_t i = 0; i < n; ++i) remaining[i] = static_cast<int32_t>(i);
    // A zero area counts as clockwise.
    const bool ccw = tmz::signedArea(points) > 0.0;
    int32_t ears = 0;
    while (remaining.size() > 3) {
        // At the ear limit the triangles cut so far are returned without a fan over the rest.
        if (ears >= tmz::kMaxEars) return out;
        const size_t count = remaining.size();
        bool cut = false;
        for (size_t j = 0; j < count; ++j) {
            const int32_t prev = remaining[(j + count - 1) % count];
            const int32_t cur = remaining[j];
            const int32_t next = remaining[(j + 1) % count];
            const tmz::Point& a = points[static_cast<size_t>(prev)];
            const tmz::Point& b = points[static_cast<size_t>(cur)];
            const tmz::Point& c = points[static_cast<size_t>(next)];
            const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            // Collinear corners within 1e-12 are never cut. Example: a=(0,0), b=(1,0), c=(1,1)
            // gives cross = 1*1 - 0*0 = 1, which is convex for a counter-clockwise outline.
            const bool convex = ccw ? cross > 1e-12 : cross < -1e-12;
            if (!convex) continue;
            bool ear = true;
            for (int32_t other : remaining) {
                // The skip compares indices, so a repeated point at another index on the triangle
                // counts as inside and blocks the ear.
                if (other == prev || other == cur || other == next) continue;
                if (referenceInside(a, b, c, points[static_cast<size_t>(other)])) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            out.push_back(prev);
            out.push_back(cur);
            out.push_back(next);
            // Erasing shifts the later corners, and the next round rescans from the first corner.
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(j));
            ++ears;
            cut = true;
            break;
        }
        if (!cut) {
            // Fan fallback: for corners r0..r4 it emits (r0,r1,r2), (r0,r2,r3), (r0,r3,r4).
            for (size_t k = 2; k < remaining.size(); ++k) {
                out.push_back(remaining[0]);
                out.push_back(remaining[k - 1]);
                out.push_back(remaining[k]);
            }
            return out;
        }
    }
    // The last three corners form the final triangle in their remaining order.
    out.insert(out.end(), remaining.begin(), remaining.end());
    return out;
}

}  // namespace tmztest
