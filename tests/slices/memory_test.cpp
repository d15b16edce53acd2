// Peak memory and outcome of reading hostile setups. Every C++ allocation of this program is counted, so the
// peak is the same under ASan (whose quarantine and shadow would blur the resident set) as in a
// release build.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "slices/geometry.h"
#include "slices/watcher.h"
#include "slices/xml.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/temp_home.h"
#include "ffgl/host_folders.h"

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

// Header in front of each block: its size, padded so the block stays 16-byte aligned.
constexpr size_t kHeader = 16;

void* countedNew(size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    const int64_t live = liveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void countedDelete(void* block) {
    if (!block) return;
    void* raw = static_cast<char*>(block) - kHeader;
    liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(raw)));
    std::free(raw);
}

}  // namespace

void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void operator delete(void* block) noexcept { countedDelete(block); }
void operator delete[](void* block) noexcept { countedDelete(block); }
void operator delete(void* block, size_t) noexcept { countedDelete(block); }
void operator delete[](void* block, size_t) noexcept { countedDelete(block); }

namespace {

// Bytes by which the live allocations peaked above their level before `work`.
int64_t peakGrowth(const std::function<void()>& work) {
    const int64_t before = liveBytes.load();
    peakBytes.store(before);
    work();
    return peakBytes.load() - before;
}

constexpr size_t kMiB = 1u << 20;
constexpr size_t kLimit = tmz::kSetupFileLimit;

// `unit` repeated up to `size` bytes, between `head` and `tail`.
std::string repeated(const std::string& head, const std::string& unit, const std::string& tail,
                     size_t size = kLimit) {
    std::string block;
    while (block.size() < 65536) block += unit;
    std::string text = head;
    text.reserve(size);
    while (text.size() + block.size() + tail.size() <= size) text += block;
    while (text.size() + unit.size() + tail.size() <= size) text += unit;
    text += tail;
    return text;
}

struct BigCase {
    const char* what;
    std::function<std::string()> make;
};

// A whole scan on the worker, file reading included, for a 64 MiB setup: the peak stays within
// four times the file's size. Past the file itself a parse holds at most the capped nodes (24
// bytes each), the capped attributes (16 bytes each) and decoded values (as long as the raw
// ones). The caps, not the size, bound the first two, so the check is made at the largest file
// read (a smaller file of these shapes takes more per byte, but less in all). Of the shapes
// tried (elements, comments, quoted and unquoted attributes, references, markup in values)
// these two take the most, each the sum of two of those terms; every other shape took one term
// or none, at most 2.43 times the file.
TEST(SetupMemory, SixtyFourMebibyteSetupsStayWithinFourTimesTheirSize) {
    const BigCase cases[] = {
        {"'<' and '=' inside a value", [] { return repeated("<a v=\"", "<a='", "\"/>"); }},  // nodes, attributes
        {"a reference per value", [] { return repeated("<a ", "v='&lt;'", "/>"); }},      // attributes, values
    };
    for (const BigCase& c : cases) {
        tmztest::TempHome home;
        const std::string text = c.make();
        ASSERT_LE(text.size(), kLimit);
        ASSERT_GT(text.size(), kLimit - 64) << c.what;
        home.write(tmztest::TempHome::presetPath(ffgl::kHostAppFolders[0], "big.xml"), text, 1000);
        const int64_t growth = peakGrowth([] { tmz::SliceWatcher::instance().scan(); });
        const double ratio = static_cast<double>(growth) / static_cast<double>(text.size());
        std::printf("%-28s peak %6.1f MiB, %.2f x the file\n", c.what,
                    static_cast<double>(growth) / kMiB, ratio);
        EXPECT_LE(ratio, 4.0) << c.what;
    }
}

std::string nested(size_t levels) {
    std::string text;
    text.reserve(7 * levels);
    for (size_t i = 0; i < levels; ++i) text += "<a>";
    for (size_t i = 0; i < levels; ++i) text += "</a>";
    return text;
}

std::string circle(size_t points) {
    tmztest::Points contour;
    for (size_t i = 0; i < points; ++i) {
        const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(points);
        contour.push_back({960 + 500 * std::cos(angle), 540 + 500 * std::sin(angle)});
    }
    return tmztest::setupXml({{"S", {tmztest::polygon("circle", {}, contour)}}});
}

std::string manySlices(int screens, int each) {
    std::vector<tmztest::Screen> list;
    for (int s = 0; s < screens; ++s) {
        tmztest::Screen screen{"S" + std::to_string(s), {}};
        for (int i = 0; i < each; ++i) {
            const double x = s * each + i;
            screen.layers.push_back(tmztest::slice("x", tmztest::box(x, 0, x + 1, 1)));
        }
        list.push_back(std::move(screen));
    }
    return tmztest::setupXml(list);
}

struct HostileCase {
    const char* what;
    std::function<std::string()> make;
    bool parses;
    size_t slices;
    size_t triangles;  // of the first slice
    double peakMiB;    // of the whole parse, the set it leaves included
};

// Hostile setups end in the reader's refusal (no set) or in the capped counts, with the stack
// and the memory they take bounded.
TEST(SetupMemory, HostileSetupsEndInTheirDocumentedOutcome) {
    const size_t nodeCap = tmz::kXmlMaxNodes;
    const HostileCase cases[] = {
        // Nodes and attributes: 24 and 16 bytes each, up to their caps.
        {"4,000,000 nodes with the root", [&] { return repeated("", "<a/>", "", 4 * (nodeCap - 1)); },
         true, 0, 0, 96},
        {"one node more", [&] { return repeated("", "<a/>", "", 4 * nodeCap); }, false, 0, 0, 96},
        {"one attribute more than 4,000,000",
         [] { return repeated("<a", " b=''", "/>", 5 * tmz::kXmlMaxAttributes + 10); }, false, 0, 0, 64},
        {"1,000,000 levels deep", [] { return nested(1000000); }, true, 0, 0, 24},
        {"a tag name to the end", [] { return repeated("<", "a", ""); }, false, 0, 0, 1},
        {"a value without its closing quote", [] { return repeated("<a b='", "x", ""); }, false, 0, 0, 1},
        {"a tag without its '>'", [] { return repeated("<a", " ", ""); }, false, 0, 0, 1},
        {"a 32 MiB slice name", [] {
             return tmztest::setupXml({{"S", {tmztest::slice(std::string(32 * kMiB, 'n'), tmztest::box(0, 0, 9, 9))}}});
         }, true, 1, 2, 40},
        {"5,000 slices", [] { return manySlices(50, 100); }, true, tmz::kMaxSlices, 2, 16},
        // Every ear cut; the clipper's bookkeeping is a few dozen bytes a point.
        {"a polygon of 100,000 points", [] { return circle(100000); }, true, 1, 99998, 24},
        {"a polygon of 150,000 points", [] { return circle(150000); }, true, 1, tmz::kMaxEars, 32},
    };
    for (const HostileCase& c : cases) {
        const std::string text = c.make();
        tmz::SliceSet set;
        bool parsed = !c.parses;
        const int64_t growth = peakGrowth([&] { parsed = set.parse(text); });
        std::printf("%-36s %5.1f MiB text, peak %6.1f MiB\n", c.what,
                    static_cast<double>(text.size()) / kMiB, static_cast<double>(growth) / kMiB);
        EXPECT_EQ(parsed, c.parses) << c.what;
        EXPECT_EQ(set.slices.size(), c.slices) << c.what;
        if (!set.slices.empty()) {
            EXPECT_EQ(set.slices[0].triangles.size(), 3 * c.triangles) << c.what;
        }
        EXPECT_LE(growth, static_cast<int64_t>(c.peakMiB * kMiB)) << c.what;
    }
}

}  // namespace
