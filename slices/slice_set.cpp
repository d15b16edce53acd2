/*
 * Reads one advanced output document into a SliceSet. parse builds an XML tree and walks every
 * Screen's layers in document order. Each enabled Slice or Polygon layer becomes a Slice, and
 * outlines already seen are dropped. The tree is then freed and the slices are triangulated. The
 * composition size comes from the file or is derived from the slices, and contentHash covers that
 * size, the names and the outlines. filter later picks slices by number ranges or wildcard names.
 */
#include "slices/slice_set.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/platform.h"
#include "slices/geometry.h"
#include "slices/xml.h"

namespace tmz {

// Hashes the double's bit pattern, so two values hash alike only when their bits are identical;
// 0.0 and -0.0 differ.
uint64_t fnvDouble(uint64_t state, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return fnvU64(state, bits);
}

namespace {

// Outline to half a pixel, in point order: equal outlines are duplicates.
uint64_t outlineFingerprint(const std::vector<Point>& points) {
    uint64_t state = kFnvSeed;
    for (const Point& p : points) {
        // Doubling before rounding quantizes to half a pixel. For example, x = 10.1 and x = 10.2
        // both give 20, so outlines that differ by that little count as duplicates.
        state = fnvU64(state, static_cast<uint64_t>(std::llround(2.0 * p.x)));
        state = fnvU64(state, static_cast<uint64_t>(std::llround(2.0 * p.y)));
    }
    return state;
}

std::vector<Point> readContour(const XmlTree& nodes, int32_t layer) {
    const int32_t contour = childByName(nodes, layer, "InputContour");
    if (contour < 0) return {};
    const int32_t list = childByName(nodes, contour, "points");
    // With no "points" child, the contour's own "v" children are read.
    std::vector<Point> points = readPoints(nodes, list >= 0 ? list : contour);
    // A closing copy of the first point is not a corner of its own.
    while (points.size() > 3 && std::hypot(points.back().x - points.front().x,
                                           points.back().y - points.front().y) < 1e-6) {
        points.pop_back();
    }
    return points;
}

// Builds one slice from a layer element; false when the layer is not drawn.
bool readLayer(const XmlTree& nodes, int32_t layer, bool isPolygon, Slice& slice) {
    bool found = false;
    // Only an explicit "0" disables a layer; a missing Enabled parameter leaves it drawn.
    if (paramView(nodes, layer, "Common", "Enabled", &found) == "0" && found) return false;
    slice.name = std::string(paramView(nodes, layer, "Common", "Name"));
    std::vector<Point> corners = readPoints(nodes, childByName(nodes, layer, "InputRect"));
    std::vector<Point> contour;
    if (isPolygon) contour = readContour(nodes, layer);
    // Without a four-corner input rectangle, the polygon's bounding box is used instead, with
    // corners ordered (lo,lo), (hi,lo), (hi,hi), (lo,hi). A plain slice, or a polygon with under 3
    // points, is not drawn.
    if (corners.size() < 4) {
        if (contour.size() < 3) return false;
        Point lo{1e18, 1e18};
        Point hi{-1e18, -1e18};
        for (const Point& p : contour) {
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
        }
        corners = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    }
    // Only the first four corners are taken when the rectangle lists more.
    for (size_t i = 0; i < 4; ++i) slice.rect[i] = corners[i];
    slice.isPolygon = isPolygon;
    // A polygon whose contour has under 3 points is drawn as its rectangle but keeps isPolygon
    // set.
    if (isPolygon && contour.size() >= 3) {
        slice.points = std::move(contour);
    } else {
        slice.points.assign(slice.rect.begin(), slice.rect.end());
    }
    slice.boundsMin = {1e18, 1e18};
    slice.boundsMax = {-1e18, -1e18};
    for (const Point& p : slice.points) {
        slice.boundsMin.x = std::min(slice.boundsMin.x, p.x);
        slice.boundsMin.y = std::min(slice.boundsMin.y, p.y);
        slice.boundsMax.x = std::max(slice.boundsMax.x, p.x);
        slice.boundsMax.y = std::max(slice.boundsMax.y, p.y);
    }
    // Layers narrower or shorter than half a pixel are dropped, for example a rectangle from (0,0)
    // to (0.4,100).
    return slice.boundsMax.x - slice.boundsMin.x >= 0.5 &&
           slice.boundsMax.y - slice.boundsMin.y >= 0.5;
}

}  // namespace

bool SliceSet::parse(std::string_view text) {
    auto tree = std::make_unique<XmlTree>();
    XmlTree& nodes = *tree;
    if (!readXml(text, nodes)) return false;

    slices.clear();
    // Read from the root's first child element. A negative index gives an empty view, so a
    // document with no element leaves presetFile empty.
    presetFile = std::string(xmlAttribute(nodes, nodes[0].firstChild, "presetFile"));

    // Takes the first such element in document order, searched at most 9 levels deep. The size is
    // used only when both width and height are present.
    const int32_t size = findDescendant(nodes, 0, "CurrentCompositionTextureSize", 0);
    bool hasWidth = false;
    bool hasHeight = false;
    const std::string_view w = xmlAttribute(nodes, size, "width", &hasWidth);
    const std::string_view h = xmlAttribute(nodes, size, "height", &hasHeight);
    if (hasWidth && hasHeight) {
        compWidth = readDouble(w);
        compHeight = readDouble(h);
    }

    std::vector<int32_t> screens;
    // Screens are collected in document order without looking inside a Screen, so a screen nested
    // in another is not read.
    collectScreens(nodes, 0, screens, 0);
    std::unordered_set<uint64_t> outlines;
    for (int32_t screen : screens) {
        // Checked per screen as well, since the break inside the layer loop leaves only that loop.
        if (slices.size() >= kMaxSlices) break;  // the cap holds for the whole file
        bool found = false;
        if (paramView(nodes, screen, "Params", "Enabled", &found) == "0" && found) continue;
        std::string screenName = paramValue(nodes, screen, "Params", "Name", &found);
        if (!found) screenName = std::string(xmlAttribute(nodes, screen, "name"));
        const int32_t layers = childByName(nodes, screen, "layers");
        if (layers < 0) continue;
        for (int32_t layer = nodes[static_cast<size_t>(layers)].firstChild; layer >= 0;
             layer = nodes[static_cast<size_t>(layer)].nextSibling) {
            const std::string_view kind = nodes.name(layer);
            const bool isPolygon = kind == "Polygon";
            if (!isPolygon && kind != "Slice") continue;
            Slice slice;
            if (!readLayer(nodes, layer, isPolygon, slice)) continue;
            // A duplicate outline is skipped before it gets a number, so numbers stay 1..size with
            // no gaps.
            if (!outlines.insert(outlineFingerprint(slice.points)).second) continue;
            slice.number = static_cast<int32_t>(slices.size()) + 1;
            slice.screen = screenName;
            slices.push_back(std::move(slice));
            if (slices.size() >= kMaxSlices) break;
        }
    }
    tree.reset();  // before the triangles, so the two never take memory at once
    // Triangles index slice.points, so they are worked out only after every outline is final.
    for (Slice& slice : slices) slice.triangles = sliceTriangles(slice);

    // The negated tests also catch NaN. With no usable size, the largest right and bottom bounds
    // are used: slices reaching x 1280 and y 720 give 1280 x 720. A non-positive result falls back
    // to 1920 or 1080 for that axis alone.
    if (!(compWidth > 0.0) || !(compHeight > 0.0)) {
        if (slices.empty()) {
            compWidth = 1920.0;
            compHeight = 1080.0;
        } else {
            double w = 0.0;
            double h = 0.0;
            for (const Slice& slice : slices) {
                w = std::max(w, slice.boundsMax.x);
                h = std::max(h, slice.boundsMax.y);
            }
            compWidth = w > 0.0 ? w : 1920.0;
            compHeight = h > 0.0 ? h : 1080.0;
        }
    }

    // Screen names, slice numbers, polygons' input rectangles and presetFile are not hashed. Two
    // files with equal size, names and outlines in the same order hash alike.
    uint64_t hash = fnvDouble(kFnvSeed, compWidth);
    hash = fnvDouble(hash, compHeight);
    for (const Slice& slice : slices) {
        hash = fnvBytes(hash, slice.name.data(), slice.name.size());
        for (const Point& p : slice.points) {
            hash = fnvDouble(hash, p.x);
            hash = fnvDouble(hash, p.y);
        }
    }
    contentHash = hash;
    return true;
}

// Greedy matching with one backtrack point: on a mismatch after a '*', the star is retried to
// swallow one more byte. For "a*c" on "abxc", 'a' matches and '*' marks k=1. 'c' then fails on 'b'
// and on 'x', and each failure advances the mark. 'c' finally matches at k=3, and the pattern is
// used up, so the match succeeds.
bool wildcardMatch(const std::string& pattern, const std::string& text) {
    size_t i = 0;
    size_t k = 0;
    size_t star = std::string::npos;
    size_t mark = 0;
    while (k < text.size()) {
        if (i < pattern.size() && (pattern[i] == '?' || pattern[i] == text[k])) {
            ++i;
            ++k;
        } else if (i < pattern.size() && pattern[i] == '*') {
            star = i++;
            mark = k;
        } else if (star != std::string::npos) {
            i = star + 1;
            k = ++mark;
        } else {
            return false;
        }
    }
    while (i < pattern.size() && pattern[i] == '*') ++i;
    return i == pattern.size();
}

std::vector<const Slice*> SliceSet::filter(const std::string& text) const {
    // The key is lower-cased and names are lower-cased below, so patterns match regardless of case
    // here.
    const std::string key = trim(toLower(text));
    std::vector<const Slice*> chosen;
    // Empty text, or any of these words, selects every slice.
    if (key.empty() || key == "*" || key == "all" || key == "tat ca" ||
        key == "t\xe1\xba\xa5t c\xe1\xba\xa3") {
        for (const Slice& slice : slices) chosen.push_back(&slice);
        return chosen;
    }
    const auto count = static_cast<long long>(slices.size());
    std::vector<bool> marked(slices.size(), false);
    for (const std::string& raw : split(key, ',')) {
        const std::string piece = trim(raw);
        if (piece.empty()) continue;
        // A piece made only of digits, blanks and '-' is a number or range; anything else is a
        // name pattern.
        const bool numeric = std::all_of(piece.begin(), piece.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ' ' || c == '-';
        });
        if (numeric) {
            // strtol reads like atol but stays defined on overflow.
            const long long a = std::strtol(piece.c_str(), nullptr, 10);
            // Searching from index 1 lets a leading '-' be a sign. "-3" reads as a = b = -3 and
            // selects nothing after clamping.
            const size_t dash = piece.find('-', 1);
            const long long b =
                dash == std::string::npos ? a : std::strtol(piece.c_str() + dash + 1, nullptr, 10);
            // Ranges are clamped to 1..count and may be reversed. With 10 slices, "8-20" marks 8
            // to 10, "5-2" marks 2 to 5, and "3 - 7" marks 3 to 7.
            const long long lo = std::max(std::min(a, b), 1LL);
            const long long hi = std::min(std::max(a, b), count);
            for (long long number = lo; number <= hi; ++number) {
                marked[static_cast<size_t>(number - 1)] = true;
            }
            continue;
        }
        for (size_t i = 0; i < slices.size(); ++i) {
            const std::string name = toLower(slices[i].name);
            const std::string screen = toLower(slices[i].screen);
            // A pattern may match the slice name, "screen/name", or the screen alone; matching the
            // screen alone selects all of that screen's slices.
            if (wildcardMatch(piece, name) || wildcardMatch(piece, screen + "/" + name) ||
                wildcardMatch(piece, screen)) {
                marked[i] = true;
            }
        }
    }
    // Marks are gathered first, so overlapping pieces select a slice once and the result keeps the
    // set's order.
    for (size_t i = 0; i < slices.size(); ++i) {
        if (marked[i]) chosen.push_back(&slices[i]);
    }
    return chosen;
}

}  // namespace tmz
