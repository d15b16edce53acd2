// Any bytes as an advanced output file: no crash, no sanitizer report, and the tree and the
// set keep their invariants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "slices/area_mesh.h"
#include "slices/slice_set.h"
#include "slices/xml.h"

namespace {

// Traps rather than returning, so the fuzzer reports any broken invariant as a crash for this
// input.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Node 0 is an attribute-free root, and every later node's parent has a smaller index. Attributes
// form one run in node order. For nodes with 2 and 1 attributes, the runs start at 0 and 2, with a
// total of 3.
void checkTree(const std::string& text, const tmz::XmlTree& tree) {
    check(tree.size() > 0 && tree.name(0) == "#root" && tree[0].parent == -1);
    check(tree.attributeCount(0) == 0);
    uint32_t attributes = 0;
    for (size_t i = 1; i < tree.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        const int32_t parent = tree[i].parent;
        check(parent >= 0 && static_cast<size_t>(parent) < i);
        check(tree[i].firstAttribute == attributes);
        attributes += tree.attributeCount(index);
        // Names and keys are the text's own bytes, right after a '<' or inside the tag.
        const std::string_view name = tree.name(index);
        check(name.data() > text.data() && name.data()[-1] == '<');
        check(name.data() + name.size() <= text.data() + text.size());
    }
    check(attributes == tree.attributeTotal());
    for (uint32_t a = 0; a < tree.attributeTotal(); ++a) {
        const std::string_view key = tree.key(a);
        check(key.data() >= text.data() && key.data() + key.size() <= text.data() + text.size());
    }
    // Each node's children come in rising index order, all after the node, and each names that
    // node as parent.
    for (size_t i = 0; i < tree.size(); ++i) {
        int32_t last = static_cast<int32_t>(i);
        for (int32_t child : tree.children(static_cast<int32_t>(i))) {
            check(child > last && static_cast<size_t>(child) < tree.size());
            check(tree[static_cast<size_t>(child)].parent == static_cast<int32_t>(i));
            last = child;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    tmz::XmlTree tree;
    const bool readable = tmz::readXml(text, tree);
    if (readable) checkTree(text, tree);

    tmz::SliceSet set;
    const bool parsed = set.parse(text);
    // The XML reader and the slice parser must accept and reject exactly the same inputs.
    check(parsed == readable);
    if (!parsed) return 0;

    check(set.compWidth > 0 && set.compHeight > 0);
    for (size_t i = 0; i < set.slices.size(); ++i) {
        const tmz::Slice& slice = set.slices[i];
        // Slices are numbered from 1 in stored order. Each has at least three finite points,
        // bounds at least 0.5 wide and tall, and a whole number of in-range triangles.
        check(slice.number == static_cast<int32_t>(i) + 1);
        check(slice.points.size() >= 3);
        check(slice.boundsMax.x - slice.boundsMin.x >= 0.5);
        check(slice.boundsMax.y - slice.boundsMin.y >= 0.5);
        for (const tmz::Point& p : slice.points) {
            check(std::isfinite(p.x) && std::isfinite(p.y));
            check(p.x >= slice.boundsMin.x && p.x <= slice.boundsMax.x);
        }
        check(slice.triangles.size() % 3 == 0 && !slice.triangles.empty());
        for (int32_t index : slice.triangles) {
            check(index >= 0 && static_cast<size_t>(index) < slice.points.size());
        }
    }

    // Parsing the same text again must give the same content hash. The match-all filter returns
    // every slice, while the mixed pattern only has to run.
    tmz::SliceSet again;
    check(again.parse(text) && again.contentHash == set.contentHash);
    check(set.filter("*").size() == set.slices.size());
    set.filter("1-3, a*, ?");

    // The triangles were worked out by the parse: the mesh only places them.
    const tmz::AreaMesh mesh = tmz::buildAreaMesh(true, "", &set, 1280, 720);
    check(mesh.vertices.size() % tmz::kAreaVertexFloats == 0);
    check(mesh.areaCount >= 1);
    return 0;
}
