// The area a triangle list covers, each triangle counted whole: the polygon's own area exactly
// when the triangles tile it without overlap or gap.
#pragma once

#include "slices/geometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmztest {

inline double trianglesArea(const std::vector<tmz::Point>& points, const std::vector<int32_t>& indices) {
    double total = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const tmz::Point& a = points[static_cast<size_t>(indices[i])];
        const tmz::Point& b = points[static_cast<size_t>(indices[i + 1])];
        const tmz::Point& c = points[static_cast<size_t>(indices[i + 2])];
        total += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return total;
}

}  // namespace tmztest
