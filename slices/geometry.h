// Plane geometry for draw areas: coordinates inside a slice's quad, polygon area and ear
// clipping. Pure functions, no GL.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "slices/slice_set.h"

namespace tmz {

// Solves P = p0 + u*A + v*B + u*v*C for the quad's corners; false when it has no finite answer.
bool quadUV(const std::array<Point, 4>& rect, const Point& p, double& u, double& v);

// Positive for counter-clockwise points in a y-up frame; 0 for no points.
double signedArea(const std::vector<Point>& points);

// Ear clipping: three indices per triangle. A polygon with no ear left is finished as a fan.
std::vector<int32_t> triangulate(const std::vector<Point>& points);

constexpr int32_t kMaxEars = 100000;

// The triangles a slice is drawn with: its polygon's ear clipping, or the two halves of its
// rectangle (0, 1, 2) and (0, 2, 3).
std::vector<int32_t> sliceTriangles(const Slice& slice);

}  // namespace tmz
