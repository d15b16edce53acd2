/*
 * Tests the slice geometry and the area mesh built from it. quadUV inverts the bilinear map of a
 * slice's four-corner rectangle, and signedArea and triangulate turn outlines into index
 * triangles, checked against a reference ear clipper. Parsing stores those triangles on each
 * slice. buildAreaMesh turns a mode, a selection text, a parsed set and an output size into seven
 * floats per vertex, which the helpers below unpack and search by clip-space position.
 * areaFingerprint hashes the same inputs that decide whether a mesh must be rebuilt.
 */
#include "slices/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "slices/area_mesh.h"
#include "slices_fixtures.h"
#include "tests/slices/reference_ear_clipping.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/triangles_area.h"

namespace {

using tmz::Point;
using tmztest::box;
using tmztest::parsed;
using tmztest::polygon;
using tmztest::setupXml;
using tmztest::slice;
using tmztest::trianglesArea;
using Quad = std::array<Point, 4>;

// Forward map used to make test points: with a = q1 − q0, b = q3 − q0 and the twist c, (0,0) lands
// on q0, (1,0) on q1, (1,1) on q2 and (0,1) on q3; c is zero for a parallelogram, where the map is
// affine.
Point bilinear(const Quad& q, double u, double v) {
    const Point a{q[1].x - q[0].x, q[1].y - q[0].y};
    const Point b{q[3].x - q[0].x, q[3].y - q[0].y};
    const Point c{q[0].x - q[1].x + q[2].x - q[3].x, q[0].y - q[1].y + q[2].y - q[3].y};
    return {q[0].x + u * a.x + v * b.x + u * v * c.x, q[0].y + u * a.y + v * b.y + u * v * c.y};
}

TEST(QuadUV, RoundTripsThroughTheBilinearMap) {
    const Quad quads[] = {
        {{{0, 0}, {960, 0}, {960, 540}, {0, 540}}},                          // rectangle
        {{{1200.25, 900.5}, {1200.25, 300.5}, {1400.75, 300.5}, {1400.75, 900.5}}},  // turned
        {{{0, 0}, {100, 0}, {80, 50}, {20, 50}}},                            // trapezoid
        {{{0, 0}, {100, 10}, {130, 90}, {-10, 70}}},                         // general quad
        {{{0, 0}, {100, 0}, {150, 50}, {50, 50}}},                           // parallelogram
    };
    // (1.2, -0.1) lies outside the unit square, so quadUV must extrapolate, not clamp.
    const double samples[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {0.25, 0.8}, {1.2, -0.1}};
    for (const Quad& q : quads) {
        for (const auto& s : samples) {
            double u = -9;
            double v = -9;
            // u and v start at -9, so a success that leaves them unwritten fails the checks.
            ASSERT_TRUE(tmz::quadUV(q, bilinear(q, s[0], s[1]), u, v));
            EXPECT_NEAR(u, s[0], 1e-9) << q[1].x << " " << s[0] << "," << s[1];
            EXPECT_NEAR(v, s[1], 1e-9) << q[1].x << " " << s[0] << "," << s[1];
        }
    }
}

TEST(QuadUV, DegenerateQuadsFail) {
    double u = 0;
    double v = 0;
    const Quad point = {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
    EXPECT_FALSE(tmz::quadUV(point, {5, 5}, u, v));
    // All four corners lie on y = 0, so the map has no area and no (u, v) can reach (3, 4).
    const Quad line = {{{0, 0}, {10, 0}, {20, 0}, {10, 0}}};
    EXPECT_FALSE(tmz::quadUV(line, {3, 4}, u, v));
}

TEST(SignedArea, SignFollowsTheWinding) {
    const std::vector<Point> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The shoelace sum is positive for this order, (0,0) to (2,0) to (2,2), and flips sign when
    // the points are reversed.
    EXPECT_DOUBLE_EQ(tmz::signedArea(square), 4.0);
    EXPECT_DOUBLE_EQ(tmz::signedArea({square.rbegin(), square.rend()}), -4.0);
    EXPECT_DOUBLE_EQ(tmz::signedArea({}), 0.0);
}

// A triangle, a square, an L, a comb with deep slots, a square with a collinear point on its
// bottom edge and an eight-point star with reflex corners.
const std::vector<std::vector<Point>> kSimpleShapes = {
    {{0, 0}, {4, 0}, {2, 3}},
    {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
    {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}},                          // L
    {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {6, 2}, {6, 10}, {4, 10},
     {4, 2}, {2, 2}, {2, 10}, {0, 10}},                                         // comb
    {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}},                              // collinear corner
    {{5, 0}, {6, 4}, {10, 5}, {6, 6}, {5, 10}, {4, 6}, {0, 5}, {4, 4}},        // star
};

TEST(Triangulate, SimplePolygonsInBothWindings) {
    for (const auto& shape : kSimpleShapes) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            const std::vector<Point> points =
                reversed ? std::vector<Point>(shape.rbegin(), shape.rend()) : shape;
            const std::vector<int32_t> indices = tmz::triangulate(points);
            // A full triangulation of an n-gon has n − 2 triangles, so 3(n − 2) indices, the
            // collinear corner included.
            ASSERT_EQ(indices.size(), 3 * (points.size() - 2)) << points.size() << " " << reversed;
            for (int32_t i : indices) {
                ASSERT_GE(i, 0);
                ASSERT_LT(i, static_cast<int32_t>(points.size()));
            }
            // The triangle areas must sum to the polygon's area; a missing or doubled triangle
            // would change the total.
            EXPECT_NEAR(trianglesArea(points, indices), std::fabs(tmz::signedArea(points)), 1e-9)
                << points.size() << " " << reversed;
        }
    }
}

// The ear clipper against the plain scan it replaced, on shapes that reach each of its
// shortcuts: corners tested again, the grid search along slivers, and the plain scan for flat
// triangles and for coordinates without an error bound.
TEST(Triangulate, SameTrianglesAsThePlainScan) {
    // Fixed seed, so every run tests the same shapes.
    std::mt19937 random(7);
    auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    // n points at even angles around the centre, each at a random radius in [r0, r1] × scale; r0 =
    // r1 gives a regular polygon.
    auto ring = [&](int n, double r0, double r1, double scale, Point centre) {
        std::vector<Point> out;
        for (int i = 0; i < n; ++i) {
            const double angle = 6.283185307179586 * i / n;
            const double r = uniform(r0, r1) * scale;
            out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
        }
        return out;
    };
    std::vector<std::pair<std::string, std::vector<Point>>> shapes = {
        {"circle", ring(1500, 1, 1, 500, {960, 540})},
        {"star", ring(600, 0.2, 1, 400, {0, 0})},
        {"tiny star", ring(300, 0.5, 1, 1e-7, {1e-7, 3e-7})},
        {"minute star", ring(300, 0.5, 1, 1e-170, {0, 0})},  // its area rounds to 0
        {"far star", ring(300, 0.5, 1, 1e6, {1e12, -1e12})},
        {"huge", ring(60, 0.5, 1, 1e150, {0, 0})},
    };
    // Thin slanted spikes over a base closed at y = -10, giving long slivers between neighbouring
    // corners.
    std::vector<Point> comb;
    for (int i = 0; i < 150; ++i) {
        comb.push_back({4.0 * i, 0});
        comb.push_back({4.0 * i + 2, 0});
        comb.push_back({4.0 * i + 2, 50});
        comb.push_back({4.0 * i + 3, 50});
    }
    comb.push_back({600, -10});
    comb.push_back({0, -10});
    shapes.emplace_back("comb", comb);
    std::vector<Point> scattered;
    // 120 random points joined in order make an outline that crosses itself.
    for (int i = 0; i < 120; ++i) scattered.push_back({uniform(0, 100), uniform(0, 100)});
    shapes.emplace_back("self-intersecting", scattered);
    std::vector<Point> grid;  // repeated and collinear corners
    for (int i = 0; i < 80; ++i) {
        // Coordinates floored to the integers 0 to 5, so many corners repeat or line up.
        grid.push_back({std::floor(uniform(0, 6)), std::floor(uniform(0, 6))});
    }
    shapes.emplace_back("small integers", grid);
    std::vector<Point> flat;  // nearly straight: flat triangles everywhere
    // x runs 0 to 199 while y alternates between 0 and 1e-9, with one spike of 5 at x = 100.
    for (int i = 0; i < 200; ++i) flat.push_back({i * 1.0, (i % 2) * 1e-9 + (i == 100) * 5.0});
    shapes.emplace_back("nearly flat", flat);
    std::vector<Point> withNan = ring(40, 0.5, 1, 10, {0, 0});
    // Every comparison with NaN is false, so this corner tests the clipper's handling of unordered
    // values.
    withNan[7] = {std::nan(""), 1};
    shapes.emplace_back("NaN", withNan);
    for (size_t i = 0; i < kSimpleShapes.size(); ++i) shapes.emplace_back(std::to_string(i), kSimpleShapes[i]);

    for (auto& [name, points] : shapes) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            // The reversal is done in place, so the second pass sees the opposite winding of the
            // same shape.
            if (reversed) std::reverse(points.begin(), points.end());
            // The whole index list must match, triangle order included, not just the covered area.
            EXPECT_EQ(tmz::triangulate(points), tmztest::referenceTriangulate(points))
                << name << (reversed ? " reversed" : "");
        }
    }
}

TEST(Triangulate, TooFewPoints) {
    EXPECT_TRUE(tmz::triangulate({}).empty());
    // Below three points there is no triangle to make.
    EXPECT_TRUE(tmz::triangulate({{0, 0}, {1, 1}}).empty());
}

TEST(Triangulate, NoEarFallsBackToAFan) {
    // The fan from corner 0: (0,1,2), (0,2,3), (0,3,4).
    const std::vector<int32_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    // All corners on one line: none is convex.
    EXPECT_EQ(tmz::triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), fan);
    // Self-intersecting: every convex corner's triangle holds another corner.
    const std::vector<Point> crossed = {{4, 4}, {5, 4}, {1, 1}, {0, 1}, {3, 1}};
    EXPECT_EQ(tmz::triangulate(crossed), fan);
}

// Parsing stores the triangles that the mesh rebuild used to work out itself.
TEST(SliceTriangles, StoredWhenReadAsTheRebuildMadeThem) {
    std::vector<std::string> setups = {kPresetFixture};
    std::vector<tmztest::Layer> layers = {slice("rect", box(0, 0, 20, 10)),
                                          polygon("short", box(0, 20, 10, 30), {{0, 20}, {10, 20}})};
    const std::vector<Point> crossed = {{4, 4}, {5, 4}, {1, 1}, {0, 1}, {3, 1}};  // no ear: a fan
    layers.push_back(polygon("crossed", box(0, 0, 5, 4), crossed));
    for (size_t i = 0; i < kSimpleShapes.size(); ++i) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            std::vector<Point> shape = kSimpleShapes[i];
            // Each copy is moved 20 × i along x and 50 along y when reversed, so no two copies
            // overlap in the set.
            for (Point& p : shape) p = {p.x + 20.0 * static_cast<double>(i), p.y + 50.0 * reversed};
            if (reversed) shape.assign(shape.rbegin(), shape.rend());
            layers.push_back(polygon(std::to_string(i), {}, shape));
        }
    }
    setups.push_back(setupXml({{"S", layers}}));
    const std::vector<int32_t> quad = {0, 1, 2, 0, 2, 3};
    size_t polygons = 0;
    for (const std::string& text : setups) {
        const tmz::SliceSet set = parsed(text);
        ASSERT_FALSE(set.slices.empty());
        for (const tmz::Slice& s : set.slices) {
            // Only polygons of three or more points are outlines; every other slice stores the
            // quad's two triangles, 0,1,2 and 0,2,3.
            const bool outline = s.isPolygon && s.points.size() >= 3;
            polygons += outline;
            EXPECT_EQ(s.triangles, outline ? tmztest::referenceTriangulate(s.points) : quad) << s.name;
        }
    }
    // One outline from the fixture, the crossed shape, and each simple shape in both windings.
    EXPECT_EQ(polygons, 1u + 1u + 2 * kSimpleShapes.size());
}

// --- the mesh floats -------------------------------------------------------------------

struct Vertex {
    // One vertex as the mesh lays it out: clip-space position, texture uv, area size in output
    // pixels, area index.
    float x, y, u, v, w, h, idx;
};

std::vector<Vertex> vertices(const tmz::AreaMesh& mesh) {
    std::vector<Vertex> out;
    // i + 6 < size keeps a trailing partial record out of the list; the check below flags such a
    // remainder.
    for (size_t i = 0; i + 6 < mesh.vertices.size(); i += 7) {
        const float* f = &mesh.vertices[i];
        out.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    EXPECT_EQ(mesh.vertices.size() % 7, 0u);
    return out;
}

// First vertex within 1e-6 of the clip position, or nullptr; used because the test does not fix
// the order of corners.
const Vertex* at(const std::vector<Vertex>& list, float x, float y) {
    for (const Vertex& v : list) {
        if (std::fabs(v.x - x) < 1e-6f && std::fabs(v.y - y) < 1e-6f) return &v;
    }
    return nullptr;
}

void expectFullOutput(const tmz::AreaMesh& mesh, float width, float height) {
    EXPECT_EQ(mesh.areaCount, 1);
    const std::vector<Vertex> list = vertices(mesh);
    ASSERT_EQ(list.size(), 6u);
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].x, corners[i][0]);
        EXPECT_EQ(list[i].y, corners[i][1]);
        EXPECT_EQ(list[i].u, corners[i][0] * 0.5f + 0.5f);
        EXPECT_EQ(list[i].v, corners[i][1] * 0.5f + 0.5f);
        EXPECT_EQ(list[i].w, width);
        EXPECT_EQ(list[i].h, height);
        EXPECT_EQ(list[i].idx, 0.0f);
    }
}

// A 960 by 540 slice at the composition's top-left, on a 1280 by 720 output, covers clip x -1 to 0
// and y 0 to 1, and measures 640 by 360 pixels.
TEST(AreaMesh, QuarterSliceOnA720pOutput) {
    const tmz::SliceSet set = parsed(setupXml({{"S", {slice("q", box(0, 0, 960, 540))}}}));
    const tmz::AreaMesh mesh = tmz::buildAreaMesh(true, "", &set, 1280, 720);
    EXPECT_EQ(mesh.areaCount, 1);
    ASSERT_EQ(mesh.selected.size(), 1u);
    const std::vector<Vertex> list = vertices(mesh);
    ASSERT_EQ(list.size(), 6u);
    for (const Vertex& v : list) {
        EXPECT_GE(v.x, -1.0f);
        EXPECT_LE(v.x, 0.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 1.0f);
        EXPECT_FLOAT_EQ(v.w, 640.0f);
        EXPECT_FLOAT_EQ(v.h, 360.0f);
        EXPECT_EQ(v.idx, 0.0f);
    }
    // Top-left has uv (0, 1) and bottom-right (1, 0): u runs right, v runs up.
    const Vertex* topLeft = at(list, -1, 1);
    const Vertex* bottomRight = at(list, 0, 0);
    ASSERT_TRUE(topLeft && bottomRight);
    EXPECT_FLOAT_EQ(topLeft->u, 0.0f);
    EXPECT_FLOAT_EQ(topLeft->v, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight->u, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight->v, 0.0f);
}

TEST(AreaMesh, SquarePolygonMatchesTheRectangle) {
    const auto square = box(100, 100, 300, 300);
    const tmz::SliceSet rect = parsed(setupXml({{"S", {slice("r", square)}}}));
    const tmz::SliceSet poly = parsed(setupXml({{"S", {polygon("p", square, square)}}}));
    ASSERT_TRUE(poly.slices[0].isPolygon);
    const std::vector<Vertex> a = vertices(tmz::buildAreaMesh(true, "", &rect, 800, 600));
    const std::vector<Vertex> b = vertices(tmz::buildAreaMesh(true, "", &poly, 800, 600));
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    for (const Vertex& corner : a) {
        const Vertex* same = at(b, corner.x, corner.y);
        ASSERT_TRUE(same);
        EXPECT_FLOAT_EQ(same->u, corner.u);
        EXPECT_FLOAT_EQ(same->v, corner.v);
        EXPECT_FLOAT_EQ(same->w, corner.w);
    }
    // Clip (0, 0) is the output's centre, outside the square, so a vertex there would mean
    // triangles beyond the outline.
    EXPECT_EQ(at(b, 0, 0), nullptr);  // no vertex outside the square
}

TEST(AreaMesh, FixtureShapes) {
    tmz::SliceSet set;
    ASSERT_TRUE(set.parse(kPresetFixture));
    const tmz::AreaMesh mesh = tmz::buildAreaMesh(true, "", &set, 1920, 1080);
    // Three areas: two rectangles of 6 vertices and a triangle of 3.
    EXPECT_EQ(mesh.areaCount, 3);
    const std::vector<Vertex> list = vertices(mesh);
    ASSERT_EQ(list.size(), 6u + 6u + 3u);
    // The turned bar: its first corner (bottom-left on screen) is uv (0, 0), drawn as v = 1.
    const Vertex* first = at(list, static_cast<float>(2 * 1200.25 / 1920 - 1),
                             static_cast<float>(1 - 2 * 900.5 / 1080));
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->u, 0.0f, 1e-6f);
    EXPECT_NEAR(first->v, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(first->w, 600.0f);  // the width edge runs up the screen
    EXPECT_FLOAT_EQ(first->h, 200.5f);
    // Index 1: the second drawn area.
    EXPECT_EQ(first->idx, 1.0f);
    // The triangle's apex sits halfway along the top edge of its rectangle.
    const Vertex* apex = at(list, static_cast<float>(2 * 1700.0 / 1920 - 1),
                            static_cast<float>(1 - 2 * 600.0 / 1080));
    ASSERT_TRUE(apex);
    EXPECT_NEAR(apex->u, 0.5f, 1e-6f);
    EXPECT_NEAR(apex->v, 1.0f, 1e-6f);
    EXPECT_EQ(apex->idx, 2.0f);
}

// Three ways to get the whole output: each-slice mode off, no set, or a selection that matches no
// slice; the last also leaves selected empty.
TEST(AreaMesh, WholeOutputCases) {
    const tmz::SliceSet set = parsed(setupXml({{"S", {slice("a", box(0, 0, 960, 540))}}}));
    expectFullOutput(tmz::buildAreaMesh(false, "", &set, 1280, 720), 1280, 720);
    expectFullOutput(tmz::buildAreaMesh(true, "", nullptr, 1280, 720), 1280, 720);
    const tmz::AreaMesh none = tmz::buildAreaMesh(true, "nomatch", &set, 640, 480);
    expectFullOutput(none, 640, 480);
    EXPECT_TRUE(none.selected.empty());
}

TEST(AreaMesh, SlicesBelowOnePixelGetNoArea) {
    const tmz::SliceSet set = parsed(setupXml(
        {{"S", {slice("a", box(0, 0, 100, 100)), slice("tiny", box(200, 0, 201, 100)),
                slice("c", box(300, 0, 400, 100))}}}));
    ASSERT_EQ(set.slices.size(), 3u);
    // On a 960 wide output the 1-pixel slice is half a pixel wide.
    const tmz::AreaMesh mesh = tmz::buildAreaMesh(true, "", &set, 960, 540);
    // The tiny slice stays in selected but gets no area, so two areas and 12 vertices remain.
    EXPECT_EQ(mesh.areaCount, 2);
    EXPECT_EQ(mesh.selected.size(), 3u);
    const std::vector<Vertex> list = vertices(mesh);
    ASSERT_EQ(list.size(), 12u);
    // Area indices count drawn areas, so slice c, third in the set, takes index 1.
    EXPECT_EQ(list[6].idx, 1.0f);
    // Selecting only the tiny slice leaves nothing to draw, and the mesh falls back to the whole
    // output.
    expectFullOutput(tmz::buildAreaMesh(true, "2", &set, 960, 540), 960, 540);
}

// quadUV fails on the collapsed rectangle, so uv comes from the bounds: the apex (5, 20) in bounds
// (0, 0) to (10, 20) gives u = 5/10 = 0.5 and v = 1 − 20/20 = 0.
TEST(AreaMesh, UnsolvableRectangleUsesTheBounds) {
    tmz::SliceSet set;
    set.compWidth = 100;
    set.compHeight = 100;
    tmz::Slice s;
    s.isPolygon = true;
    s.rect = {{{0, 0}, {10, 0}, {20, 0}, {10, 0}}};  // collapsed onto a line
    s.points = {{0, 0}, {10, 0}, {5, 20}};
    s.boundsMin = {0, 0};
    s.boundsMax = {10, 20};
    s.number = 1;
    // The set is not parsed, so the number and triangles that parsing would store are set by hand.
    s.triangles = {0, 1, 2};
    set.slices.push_back(s);
    const std::vector<Vertex> list = vertices(tmz::buildAreaMesh(true, "", &set, 100, 100));
    ASSERT_EQ(list.size(), 3u);
    const Vertex* apex = at(list, 2 * 5.0f / 100 - 1, 1 - 2 * 20.0f / 100);
    ASSERT_TRUE(apex);
    EXPECT_FLOAT_EQ(apex->u, 0.5f);
    EXPECT_FLOAT_EQ(apex->v, 0.0f);
}

TEST(AreaMesh, DrawsTheStoredTriangles) {
    // A square whose set holds only one of its two triangles: the rebuild does not work
    // them out again.
    tmz::SliceSet set =
        parsed(setupXml({{"S", {polygon("p", box(0, 0, 100, 100), box(0, 0, 100, 100))}}}, 100, 100));
    ASSERT_EQ(set.slices.size(), 1u);
    ASSERT_EQ(set.slices[0].triangles.size(), 6u);
    // Only the first stored triangle is kept; the mesh draws it alone, at clip (-1, 1), (1, 1) and
    // (1, -1).
    set.slices[0].triangles = {0, 1, 2};
    const std::vector<Vertex> list = vertices(tmz::buildAreaMesh(true, "", &set, 100, 100));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(at(list, -1, 1) && at(list, 1, 1) && at(list, 1, -1));
}

TEST(AreaFingerprint, KnownAnswers) {
    // Worked by hand: width, height and the mode as 4 little-endian bytes each, then (each
    // slice only) the "Slices" bytes and the set's hash.
    EXPECT_EQ(tmz::areaFingerprint(false, "", nullptr, 1280, 720), 0x2c61dbf3b567781aull);
    tmz::SliceSet set;
    set.contentHash = 0x0102030405060708ull;
    EXPECT_EQ(tmz::areaFingerprint(true, "1-3", &set, 1920, 1080), 0x516c862272a9d2daull);
}

TEST(AreaFingerprint, Inputs) {
    tmz::SliceSet a;
    a.contentHash = 1;
    tmz::SliceSet b;
    b.contentHash = 1;
    tmz::SliceSet c;
    c.contentHash = 2;
    // Only the set's content hash counts, not which object it is; each other input (hash, null
    // set, text, width, height, mode) changes the result.
    const uint64_t base = tmz::areaFingerprint(true, "1-3", &a, 1280, 720);
    EXPECT_EQ(tmz::areaFingerprint(true, "1-3", &b, 1280, 720), base);  // same content
    EXPECT_NE(tmz::areaFingerprint(true, "1-3", &c, 1280, 720), base);
    EXPECT_NE(tmz::areaFingerprint(true, "1-3", nullptr, 1280, 720), base);
    EXPECT_NE(tmz::areaFingerprint(true, "1-4", &a, 1280, 720), base);
    EXPECT_NE(tmz::areaFingerprint(true, "1-3", &a, 1281, 720), base);
    EXPECT_NE(tmz::areaFingerprint(true, "1-3", &a, 1280, 721), base);
    EXPECT_NE(tmz::areaFingerprint(false, "1-3", &a, 1280, 720), base);
    // The whole output ignores the texts and the set.
    EXPECT_EQ(tmz::areaFingerprint(false, "x", &c, 1280, 720),
              tmz::areaFingerprint(false, "1-3", nullptr, 1280, 720));
}

}  // namespace
