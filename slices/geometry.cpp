#include "slices/geometry.h"

#include <cmath>

namespace tmz {

bool quadUV(const std::array<Point, 4>& rect, const Point& p, double& u, double& v) {
    const Point& p0 = rect[0];
    const Point a{rect[1].x - p0.x, rect[1].y - p0.y};
    const Point b{rect[3].x - p0.x, rect[3].y - p0.y};
    const Point c{p0.x - rect[1].x + rect[2].x - rect[3].x, p0.y - rect[1].y + rect[2].y - rect[3].y};
    const Point d{p.x - p0.x, p.y - p0.y};

    const double l = d.x * c.y - d.y * c.x + (b.y * a.x - b.x * a.y);
    const double m = c.x * b.y - c.y * b.x;
    const double o = d.x * a.y - d.y * a.x;
    if (std::fabs(m) < (std::fabs(l) + 1e-9) * 1e-9) {
        // A parallelogram, or nearly: the equation is linear in v.
        if (std::fabs(l) < 1e-12) return false;
        v = -o / l;
    } else {
        const double disc = l * l - 4.0 * m * o;
        if (disc < 0.0) return false;
        const double root = std::sqrt(disc);
        const double t = (-l - root) / (2.0 * m);
        v = (t >= -0.5 && t <= 1.5) ? t : (root - l) / (2.0 * m);
    }
    const double dx = c.x * v + a.x;
    const double dy = c.y * v + a.y;
    if (std::fabs(dx) > std::fabs(dy)) {
        u = (d.x - b.x * v) / dx;
    } else if (std::fabs(dy) > 1e-12) {
        u = (d.y - b.y * v) / dy;
    } else {
        return false;
    }
    return std::isfinite(u) && std::isfinite(v);
}

double signedArea(const std::vector<Point>& points) {
    const size_t n = points.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % n];
        sum += p.x * q.y - p.y * q.x;
    }
    return 0.5 * sum;
}

namespace {

// Points on an edge or a corner count as inside.
bool insideTriangle(const Point& a, const Point& b, const Point& c, const Point& p) {
    const double e1 = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    const double e2 = (p.y - b.y) * (c.x - b.x) - (p.x - b.x) * (c.y - b.y);
    const double e3 = (p.y - c.y) * (a.x - c.x) - (a.y - c.y) * (p.x - c.x);
    const bool negative = e1 < 0.0 || e2 < 0.0 || e3 < 0.0;
    const bool positive = e1 > 0.0 || e2 > 0.0 || e3 > 0.0;
    return !(negative && positive);
}

}  // namespace

std::vector<int32_t> triangulate(const std::vector<Point>& points) {
    std::vector<int32_t> out;
    const size_t n = points.size();
    if (n < 3) return out;
    std::vector<int32_t> remaining(n);
    for (size_t i = 0; i < n; ++i) remaining[i] = static_cast<int32_t>(i);
    const bool ccw = signedArea(points) > 0.0;
    out.reserve(3 * (n - 2));

    int32_t ears = 0;
    while (remaining.size() > 3) {
        if (ears >= kMaxEars) return out;
        const size_t count = remaining.size();
        bool cut = false;
        for (size_t j = 0; j < count; ++j) {
            const int32_t prev = remaining[(j + count - 1) % count];
            const int32_t cur = remaining[j];
            const int32_t next = remaining[(j + 1) % count];
            const Point& a = points[static_cast<size_t>(prev)];
            const Point& b = points[static_cast<size_t>(cur)];
            const Point& c = points[static_cast<size_t>(next)];
            const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            const bool convex = ccw ? cross > 1e-12 : cross < -1e-12;
            if (!convex) continue;
            bool ear = true;
            for (int32_t other : remaining) {
                if (other == prev || other == cur || other == next) continue;
                if (insideTriangle(a, b, c, points[static_cast<size_t>(other)])) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            out.push_back(prev);
            out.push_back(cur);
            out.push_back(next);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(j));
            ++ears;
            cut = true;
            break;
        }
        if (!cut) {
            // Self-intersecting or degenerate: finish with a fan over what is left.
            for (size_t k = 2; k < remaining.size(); ++k) {
                out.push_back(remaining[0]);
                out.push_back(remaining[k - 1]);
                out.push_back(remaining[k]);
            }
            return out;
        }
    }
    out.insert(out.end(), remaining.begin(), remaining.end());
    return out;
}

std::vector<int32_t> sliceTriangles(const Slice& slice) {
    if (slice.isPolygon && slice.points.size() >= 3) return triangulate(slice.points);
    return {0, 1, 2, 0, 2, 3};
}

}  // namespace tmz
