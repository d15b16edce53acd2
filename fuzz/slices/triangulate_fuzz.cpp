// Random polygons through the ear clipper: no crash, every index in range, exactly the
// triangles of the plain scan it replaced, and for simple polygons the triangles cover exactly
// the polygon's area.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "slices/geometry.h"
#include "tests/slices/reference_ear_clipping.h"
#include "tests/slices/triangles_area.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

using tmz::Point;

int orientation(const Point& a, const Point& b, const Point& c) {
    const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (v > 0) - (v < 0);
}

bool onSegment(const Point& a, const Point& b, const Point& p) {
    return std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) &&
           std::fmin(a.y, b.y) <= p.y && p.y <= std::fmax(a.y, b.y);
}

// Closed segments touch or cross (collinear overlaps included).
bool segmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
    const int o1 = orientation(a, b, c);
    const int o2 = orientation(a, b, d);
    const int o3 = orientation(c, d, a);
    const int o4 = orientation(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) ||
           (o3 == 0 && onSegment(c, d, a)) || (o4 == 0 && onSegment(c, d, b));
}

// Simple: distinct corners, edges meet only their neighbours, and only at the shared corner.
bool isSimple(const std::vector<Point>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (p[i].x == p[j].x && p[i].y == p[j].y) return false;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        for (size_t j = i + 1; j < n; ++j) {
            const Point& c = p[j];
            const Point& d = p[(j + 1) % n];
            const bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
            if (!adjacent) {
                if (segmentsMeet(a, b, c, d)) return false;
            } else {
                // Neighbours that fold back onto each other overlap along a stretch.
                const Point& shared = (j == i + 1) ? b : a;
                const Point& u = (j == i + 1) ? a : b;
                const Point& w = (j == i + 1) ? d : c;
                if (orientation(u, shared, w) == 0 &&
                    ((w.x - shared.x) * (u.x - shared.x) + (w.y - shared.y) * (u.y - shared.y)) > 0) {
                    return false;
                }
            }
        }
    }
    return n >= 3;
}

}  // namespace

// First byte: the mode. Mode even: small integer corners, one byte per coordinate (exact
// arithmetic, many collinear and repeated corners). Mode odd: raw doubles, any values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool raw = data[0] & 1;
    std::vector<Point> points;
    if (!raw) {
        for (size_t i = 1; i + 1 < size && points.size() < 64; i += 2) {
            points.push_back({static_cast<double>(data[i] % 32), static_cast<double>(data[i + 1] % 32)});
        }
    } else {
        for (size_t i = 1; i + 16 <= size && points.size() < 64; i += 16) {
            Point p;
            std::memcpy(&p.x, data + i, 8);
            std::memcpy(&p.y, data + i + 8, 8);
            points.push_back(p);
        }
    }

    const std::vector<int32_t> indices = tmz::triangulate(points);
    const auto n = static_cast<int32_t>(points.size());
    if (n < 3) {
        check(indices.empty());
        return 0;
    }
    check(indices.size() % 3 == 0);
    check(indices.size() == 3 * static_cast<size_t>(n - 2));  // fewer than 100000 ears here
    for (int32_t i : indices) check(i >= 0 && i < n);
    check(indices == tmztest::referenceTriangulate(points));

    if (!raw && n <= 16 && isSimple(points)) {
        const double area = std::fabs(tmz::signedArea(points));
        check(std::fabs(tmztest::trianglesArea(points, indices) - area) <= 1e-9 * (1 + area));
    }
    return 0;
}
