#include "slices/geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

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

// Ear clipping as a plain scan does it (after every cut, the first corner in index order that
// is convex and holds no other remaining point is cut), without its quadratic cost:
// - A corner found not to be an ear stays so until one of its two neighbours changes (not
//   convex) or the point found inside it is cut (blocked), so only those corners are tested
//   again, smallest index first.
// - Only points near a triangle can test inside it: with coordinates within 1e100, rounding
//   moves a sign only for points within about 1e-15 * (their distance + the longest edge) of
//   an edge line, which keeps every point that tests inside within 1e-14 * edge / flatness of
//   the triangle (flatness: twice the area over the longest edge squared). So a grid of about
//   two points a cell is searched along the triangle, widened a thousand times that; triangles
//   flatter than 1e-12, and larger coordinates or NaN, test every remaining point instead.
class EarClipper {
public:
    EarClipper(const std::vector<Point>& points, bool ccw) : points_(points), ccw_(ccw) {}
    std::vector<int32_t> run();

private:
    enum : uint8_t { kUnknown, kNotConvex, kBlocked, kCut };

    void buildGrid();
    bool isEar(int32_t v);
    int32_t pointInside(int32_t a, int32_t b, int32_t c, double cross) const;
    void cut(int32_t v, std::vector<int32_t>& out);
    void retest(int32_t v);
    void unblock(int32_t v);

    const std::vector<Point>& points_;
    const bool ccw_;
    std::vector<int32_t> next_, prev_;  // remaining corners, a ring in index order
    int32_t head_ = 0;                  // the smallest remaining index
    size_t count_ = 0;
    std::vector<uint8_t> state_;
    std::vector<int32_t> blocker_;               // the point found inside a blocked corner
    std::vector<int32_t> blockedHead_;           // corners each point blocks, linked through
    std::vector<int32_t> blockedNext_, blockedPrev_;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> untested_;

    bool grid_ = false;
    double minX_ = 0, minY_ = 0, scaleX_ = 0, scaleY_ = 0;
    double slack_ = 0;  // what rounding does to grid positions, at this polygon's magnitudes
    int32_t columns_ = 1, rows_ = 1;
    std::vector<int32_t> cellStart_, cellPoints_;  // points of each cell, cut ones included

    int32_t column(double x) const {
        const double c = std::floor((x - minX_) * scaleX_);
        return static_cast<int32_t>(std::max(0.0, std::min(static_cast<double>(columns_ - 1), c)));
    }
    int32_t row(double y) const {
        const double r = std::floor((y - minY_) * scaleY_);
        return static_cast<int32_t>(std::max(0.0, std::min(static_cast<double>(rows_ - 1), r)));
    }
};

void EarClipper::buildGrid() {
    const size_t n = points_.size();
    double maxX = -1e100, maxY = -1e100;
    minX_ = 1e100;
    minY_ = 1e100;
    for (const Point& p : points_) {
        // Also false for NaN: products of such coordinates have no error bound.
        if (!(std::fabs(p.x) <= 1e100 && std::fabs(p.y) <= 1e100)) return;
        minX_ = std::min(minX_, p.x);
        minY_ = std::min(minY_, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    grid_ = true;
    slack_ = 1e-12 * std::max({std::fabs(minX_), std::fabs(minY_), std::fabs(maxX), std::fabs(maxY)}) + 1e-300;
    // About two points a cell, as square as the extent allows. Ratios rather than the area, which
    // can round to 0 for tiny polygons; a scale that overflows keeps its axis in one cell.
    const double width = maxX - minX_;
    const double height = maxY - minY_;
    const double cells = std::max(1.0, static_cast<double>(n) / 2);
    double across = width > 0 ? cells : 1;
    double down = height > 0 ? cells : 1;
    if (width > 0 && height > 0) {
        across = std::ceil(std::sqrt(cells * (width / height)));
        down = std::ceil(std::sqrt(cells * (height / width)));
    }
    columns_ = static_cast<int32_t>(std::max(1.0, std::min(across, cells)));
    rows_ = static_cast<int32_t>(std::max(1.0, std::min(down, cells)));
    scaleX_ = width > 0 ? columns_ / width : 0;
    scaleY_ = height > 0 ? rows_ / height : 0;
    if (!std::isfinite(scaleX_)) {
        columns_ = 1;
        scaleX_ = 0;
    }
    if (!std::isfinite(scaleY_)) {
        rows_ = 1;
        scaleY_ = 0;
    }

    const size_t total = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
    cellStart_.assign(total + 1, 0);
    std::vector<int32_t> cellOf(n);
    for (size_t i = 0; i < n; ++i) {
        cellOf[i] = row(points_[i].y) * columns_ + column(points_[i].x);
        ++cellStart_[static_cast<size_t>(cellOf[i]) + 1];
    }
    for (size_t c = 0; c < total; ++c) cellStart_[c + 1] += cellStart_[c];
    cellPoints_.resize(n);
    std::vector<int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        cellPoints_[static_cast<size_t>(fill[static_cast<size_t>(cellOf[i])]++)] = static_cast<int32_t>(i);
    }
}

// The x range of the triangle within rows from `low` to `high`; false when it misses them.
bool spanInRows(const Point& a, const Point& b, const Point& c, double low, double high,
                double& left, double& right) {
    left = INFINITY;
    right = -INFINITY;
    auto take = [&](double x) {
        left = std::min(left, x);
        right = std::max(right, x);
    };
    for (const Point* v : {&a, &b, &c}) {
        if (v->y >= low && v->y <= high) take(v->x);
    }
    const Point* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& edge : edges) {
        const Point& u = *edge[0];
        const Point& w = *edge[1];
        for (double y : {low, high}) {
            if ((u.y < y && w.y > y) || (u.y > y && w.y < y)) {
                take(u.x + (y - u.y) * (w.x - u.x) / (w.y - u.y));
            }
        }
    }
    return left <= right;
}

int32_t EarClipper::pointInside(int32_t ai, int32_t bi, int32_t ci, double cross) const {
    const Point& a = points_[static_cast<size_t>(ai)];
    const Point& b = points_[static_cast<size_t>(bi)];
    const Point& c = points_[static_cast<size_t>(ci)];
    auto other = [&](int32_t i) {
        return i != ai && i != bi && i != ci && state_[static_cast<size_t>(i)] != kCut &&
               insideTriangle(a, b, c, points_[static_cast<size_t>(i)]);
    };
    if (grid_) {
        auto square = [](const Point& p, const Point& q) {
            return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        };
        const double longest = std::max({square(a, b), square(b, c), square(c, a)});
        const double flatness = std::fabs(cross) / longest;
        if (flatness >= 1e-12) {
            // Rounding can put a point inside only within about 1e-14 * edge / flatness of the
            // triangle; a thousand times that, plus what rounding does to the search itself.
            const double reach = 3e-12 * std::sqrt(longest) / flatness + slack_;
            const double low = std::min({a.y, b.y, c.y}) - reach;
            const double high = std::max({a.y, b.y, c.y}) + reach;
            const int32_t firstRow = row(low);
            const int32_t lastRow = row(high);
            if (static_cast<size_t>(lastRow - firstRow) < count_) {
                for (int32_t r = firstRow; r <= lastRow; ++r) {
                    const double bandLow = rows_ == 1 ? low : minY_ + r / scaleY_ - reach;
                    const double bandHigh = rows_ == 1 ? high : minY_ + (r + 1) / scaleY_ + reach;
                    double left = 0;
                    double right = 0;
                    if (!spanInRows(a, b, c, bandLow, bandHigh, left, right)) continue;
                    const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(columns_);
                    const size_t from = rowStart + static_cast<size_t>(column(left - reach));
                    const size_t to = rowStart + static_cast<size_t>(column(right + reach));
                    for (int32_t k = cellStart_[from]; k < cellStart_[to + 1]; ++k) {
                        const int32_t i = cellPoints_[static_cast<size_t>(k)];
                        if (other(i)) return i;
                    }
                }
                return -1;
            }
        }
    }
    int32_t i = head_;
    for (size_t k = 0; k < count_; ++k, i = next_[static_cast<size_t>(i)]) {
        if (other(i)) return i;
    }
    return -1;
}

bool EarClipper::isEar(int32_t v) {
    const int32_t p = prev_[static_cast<size_t>(v)];
    const int32_t q = next_[static_cast<size_t>(v)];
    const Point& a = points_[static_cast<size_t>(p)];
    const Point& b = points_[static_cast<size_t>(v)];
    const Point& c = points_[static_cast<size_t>(q)];
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const bool convex = ccw_ ? cross > 1e-12 : cross < -1e-12;
    if (!convex) {
        state_[static_cast<size_t>(v)] = kNotConvex;
        return false;
    }
    const int32_t inside = pointInside(p, v, q, cross);
    if (inside < 0) return true;
    state_[static_cast<size_t>(v)] = kBlocked;
    blocker_[static_cast<size_t>(v)] = inside;
    const int32_t first = blockedHead_[static_cast<size_t>(inside)];
    blockedNext_[static_cast<size_t>(v)] = first;
    blockedPrev_[static_cast<size_t>(v)] = -1;
    if (first >= 0) blockedPrev_[static_cast<size_t>(first)] = v;
    blockedHead_[static_cast<size_t>(inside)] = v;
    return false;
}

void EarClipper::unblock(int32_t v) {
    const int32_t before = blockedPrev_[static_cast<size_t>(v)];
    const int32_t after = blockedNext_[static_cast<size_t>(v)];
    if (before >= 0) {
        blockedNext_[static_cast<size_t>(before)] = after;
    } else {
        blockedHead_[static_cast<size_t>(blocker_[static_cast<size_t>(v)])] = after;
    }
    if (after >= 0) blockedPrev_[static_cast<size_t>(after)] = before;
}

void EarClipper::retest(int32_t v) {
    uint8_t& state = state_[static_cast<size_t>(v)];
    if (state == kUnknown || state == kCut) return;
    if (state == kBlocked) unblock(v);
    state = kUnknown;
    untested_.push(v);
}

void EarClipper::cut(int32_t v, std::vector<int32_t>& out) {
    const int32_t p = prev_[static_cast<size_t>(v)];
    const int32_t q = next_[static_cast<size_t>(v)];
    out.push_back(p);
    out.push_back(v);
    out.push_back(q);
    next_[static_cast<size_t>(p)] = q;
    prev_[static_cast<size_t>(q)] = p;
    if (head_ == v) head_ = q;
    --count_;
    state_[static_cast<size_t>(v)] = kCut;
    for (int32_t d = blockedHead_[static_cast<size_t>(v)]; d >= 0;) {
        const int32_t following = blockedNext_[static_cast<size_t>(d)];
        state_[static_cast<size_t>(d)] = kUnknown;
        untested_.push(d);
        d = following;
    }
    blockedHead_[static_cast<size_t>(v)] = -1;
    retest(p);
    retest(q);
}

std::vector<int32_t> EarClipper::run() {
    const size_t n = points_.size();
    std::vector<int32_t> out;
    out.reserve(3 * (n - 2));
    next_.resize(n);
    prev_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        next_[i] = static_cast<int32_t>((i + 1) % n);
        prev_[i] = static_cast<int32_t>((i + n - 1) % n);
    }
    count_ = n;
    state_.assign(n, kUnknown);
    blocker_.assign(n, -1);
    blockedHead_.assign(n, -1);
    blockedNext_.assign(n, -1);
    blockedPrev_.assign(n, -1);
    std::vector<int32_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = static_cast<int32_t>(i);
    untested_ = decltype(untested_)(std::greater<int32_t>(), std::move(all));
    buildGrid();

    int32_t ears = 0;
    while (count_ > 3) {
        if (ears >= kMaxEars) return out;
        int32_t ear = -1;
        while (!untested_.empty() && ear < 0) {
            const int32_t v = untested_.top();
            untested_.pop();
            if (state_[static_cast<size_t>(v)] == kUnknown && isEar(v)) ear = v;
        }
        if (ear < 0) {
            // Self-intersecting or degenerate: finish with a fan over what is left.
            const int32_t first = head_;
            for (int32_t b = next_[static_cast<size_t>(first)], c = next_[static_cast<size_t>(b)];
                 c != first; b = c, c = next_[static_cast<size_t>(c)]) {
                out.push_back(first);
                out.push_back(b);
                out.push_back(c);
            }
            return out;
        }
        cut(ear, out);
        ++ears;
    }
    out.push_back(head_);
    out.push_back(next_[static_cast<size_t>(head_)]);
    out.push_back(next_[static_cast<size_t>(next_[static_cast<size_t>(head_)])]);
    return out;
}

}  // namespace

std::vector<int32_t> triangulate(const std::vector<Point>& points) {
    if (points.size() < 3) return {};
    return EarClipper(points, signedArea(points) > 0.0).run();
}

std::vector<int32_t> sliceTriangles(const Slice& slice) {
    if (slice.isPolygon && slice.points.size() >= 3) return triangulate(slice.points);
    return {0, 1, 2, 0, 2, 3};
}

}  // namespace tmz
