/*
 * Checks how tmz::SliceSet turns a screen setup document into numbered slices, which inputs change
 * its content hash, how tmz::wildcardMatch treats patterns, and how SliceSet::filter picks slices
 * from user text. Most inputs come from the setup_xml.h builders, and parsed() ignores parse's
 * return value. A few tests use hand-written XML with single quotes or missing params to reach the
 * fallbacks. The SliceFilter fixture parses six slices over three screens in SetUp and reduces
 * each filter result to slice numbers, so one table can cover the filter syntax.
 */
#include "slices/slice_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "slices_fixtures.h"
#include "tests/slices/setup_xml.h"

namespace {

using tmztest::box;
using tmztest::parsed;
using tmztest::polygon;
using tmztest::Screen;
using tmztest::setupXml;
using tmztest::slice;

// Slice names in set order, so a test can compare which layers were kept and their order in one
// check.
std::vector<std::string> names(const tmz::SliceSet& set) {
    std::vector<std::string> out;
    for (const tmz::Slice& s : set.slices) out.push_back(s.name);
    return out;
}

TEST(SliceSetParse, PresetFixture) {
    tmz::SliceSet set;
    ASSERT_TRUE(set.parse(kPresetFixture));
    EXPECT_EQ(set.compWidth, 1920.0);
    EXPECT_EQ(set.compHeight, 1080.0);
    // The mask is not a slice and the disabled screen's full-frame slice does not count.
    ASSERT_EQ(names(set), (std::vector<std::string>{"Left Panel", "Turned Bar", "Triangle"}));
    EXPECT_TRUE(set.presetFile.empty());

    // Numbers run from 1 in the order the slices are kept.
    const tmz::Slice& left = set.slices[0];
    EXPECT_EQ(left.screen, "LED Wall");
    EXPECT_EQ(left.number, 1);
    EXPECT_FALSE(left.isPolygon);
    EXPECT_EQ(left.points.size(), 4u);
    EXPECT_EQ(left.rect[2].x, 960.0);
    EXPECT_EQ(left.rect[2].y, 540.0);

    // Turned by -90 degrees: the corners keep their file order.
    const tmz::Slice& turned = set.slices[1];
    EXPECT_EQ(turned.number, 2);
    EXPECT_EQ(turned.rect[0].x, 1200.25);
    EXPECT_EQ(turned.rect[0].y, 900.5);
    EXPECT_EQ(turned.rect[1].x, 1200.25);
    EXPECT_EQ(turned.rect[1].y, 300.5);
    EXPECT_EQ(turned.boundsMin.x, 1200.25);
    EXPECT_EQ(turned.boundsMax.y, 900.5);

    const tmz::Slice& triangle = set.slices[2];
    EXPECT_TRUE(triangle.isPolygon);
    EXPECT_EQ(triangle.number, 3);
    ASSERT_EQ(triangle.points.size(), 3u);
    EXPECT_EQ(triangle.points[0].x, 1700.0);
    EXPECT_EQ(triangle.rect[0].x, 1500.0);
    EXPECT_EQ(triangle.boundsMin.y, 600.0);
    EXPECT_EQ(triangle.boundsMax.x, 1900.0);
}

// A setup that only points at a preset file records that file and yields no slices.
TEST(SliceSetParse, LivePointerFixtureHoldsNoSlice) {
    tmz::SliceSet set;
    ASSERT_TRUE(set.parse(kLivePointerFixture));
    EXPECT_TRUE(set.slices.empty());
    EXPECT_EQ(set.presetFile, "Stage Left");
    EXPECT_EQ(set.compWidth, 1920.0);
    EXPECT_EQ(set.compHeight, 1080.0);
}

// Empty text counts as success and leaves the default 1920 by 1080 composition.
TEST(SliceSetParse, EmptyTextGivesAnEmptySet) {
    tmz::SliceSet set;
    EXPECT_TRUE(set.parse(""));
    EXPECT_TRUE(set.slices.empty());
    EXPECT_EQ(set.compWidth, 1920.0);
}

TEST(SliceSetParse, FailureLeavesTheSetUntouched) {
    tmz::SliceSet set;
    ASSERT_TRUE(set.parse(kPresetFixture));
    const uint64_t hash = set.contentHash;
    // The trailing "<broken" makes parse fail. It returns false and keeps the three earlier slices
    // and their hash, not the one-slice setup in the text.
    EXPECT_FALSE(set.parse(setupXml({{"S", {slice("x", box(0, 0, 10, 10))}}}) + "<broken"));
    EXPECT_EQ(set.slices.size(), 3u);
    EXPECT_EQ(set.contentHash, hash);
}

// Only the exact text "0" disables a screen; "no" and "00" keep it, and order is preserved.
TEST(SliceSetParse, ScreenEnabledOnlyWhenNotExactlyZero) {
    std::vector<Screen> screens = {{"Off", {slice("a", box(0, 0, 10, 10))}, "0"},
                                   {"Word", {slice("b", box(0, 20, 10, 30))}, "no"},
                                   {"Zeros", {slice("c", box(0, 40, 10, 50))}, "00"}};
    EXPECT_EQ(names(parsed(setupXml(screens))), (std::vector<std::string>{"b", "c"}));
}

TEST(SliceSetParse, LayerEnabledOnlyWhenNotExactlyZero) {
    auto off = slice("off", box(0, 0, 10, 10));
    off.enabled = "0";
    auto on = slice("on", box(0, 20, 10, 30));
    on.enabled = "false";
    EXPECT_EQ(names(parsed(setupXml({{"S", {off, on}}}))), (std::vector<std::string>{"on"}));
}

// Without a Name param the screen name comes from the attribute. A layer without one gets an empty
// name. The missing Enabled param on the layer does not drop it.
TEST(SliceSetParse, ScreenNameFallsBackToItsAttribute) {
    const std::string text =
        "<Screen name='Attr'><Params name='Params'><Param name='Enabled' value='1'/></Params>"
        "<layers><Slice><InputRect><v x='0' y='0'/><v x='5' y='0'/><v x='5' y='5'/>"
        "<v x='0' y='5'/></InputRect></Slice></layers></Screen>";
    const tmz::SliceSet set = parsed(text);
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].screen, "Attr");
    EXPECT_EQ(set.slices[0].name, "");
}

// num writes the last corner (0, 0.0000001) as "0", "0", so it equals the first corner and is
// dropped, leaving three points.
TEST(SliceSetParse, ContourClosingCopyIsDropped) {
    const auto closed = polygon("p", box(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}, {0, 0.0000001}});
    const tmz::SliceSet set = parsed(setupXml({{"S", {closed}}}));
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].points.size(), 3u);
    EXPECT_TRUE(set.slices[0].isPolygon);
}

// The contour spans x 2..9 and y 1..7, so the rectangle runs (2,1), (9,1), (9,7), (2,7).
TEST(SliceSetParse, PolygonWithoutInputRectTakesTheContourBounds) {
    const auto shape = polygon("p", {}, {{5, 1}, {9, 7}, {2, 4}});
    const tmz::SliceSet set = parsed(setupXml({{"S", {shape}}}));
    ASSERT_EQ(set.slices.size(), 1u);
    const auto& rect = set.slices[0].rect;
    EXPECT_EQ(rect[0].x, 2.0);
    EXPECT_EQ(rect[0].y, 1.0);
    EXPECT_EQ(rect[1].x, 9.0);
    EXPECT_EQ(rect[2].y, 7.0);
    EXPECT_EQ(rect[3].x, 2.0);
    EXPECT_EQ(set.slices[0].points.size(), 3u);
}

// <v> elements directly inside InputContour, with no <points> wrapper, are still read.
TEST(SliceSetParse, ContourPointsDirectlyUnderTheContour) {
    const std::string text =
        "<Screen><layers><Polygon><InputContour><v x='0' y='0'/><v x='8' y='0'/>"
        "<v x='4' y='6'/></InputContour></Polygon></layers></Screen>";
    const tmz::SliceSet set = parsed(text);
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].points.size(), 3u);
}

// A Slice with three rect corners is dropped. A Slice keeps its four-corner rect even when a
// contour is present. A Polygon whose contour has only two points stays a polygon but uses its
// rect.
TEST(SliceSetParse, ShortOutlines) {
    auto threeCorners = slice("three", {{0, 0}, {10, 0}, {10, 10}});
    auto sliceWithContour = polygon("rect only", box(0, 20, 10, 30), {{0, 20}, {10, 20}, {5, 30}});
    sliceWithContour.kind = "Slice";
    auto shortContour = polygon("short", box(0, 40, 10, 50), {{0, 40}, {10, 40}});
    const tmz::SliceSet set = parsed(setupXml({{"S", {threeCorners, sliceWithContour, shortContour}}}));
    ASSERT_EQ(names(set), (std::vector<std::string>{"rect only", "short"}));
    EXPECT_FALSE(set.slices[0].isPolygon);
    EXPECT_EQ(set.slices[0].points.size(), 4u);  // a Slice has no contour
    EXPECT_TRUE(set.slices[1].isPolygon);
    EXPECT_EQ(set.slices[1].points.size(), 4u);  // drawn as its rectangle
}

// "again" differs from "first" by 0.2 and is dropped, and so is "other screen" on another screen.
// "moved" differs by 1 and is kept. Numbers count kept slices only, so "moved" is 2.
TEST(SliceSetParse, DuplicateOutlinesKeepTheFirst) {
    const tmz::SliceSet set = parsed(setupXml({
        {"A", {slice("first", box(0, 0, 100, 50)), slice("again", box(0.2, 0, 100, 50))}},
        {"B", {slice("other screen", box(0, 0, 100, 50)), slice("moved", box(1, 0, 100, 50))}},
    }));
    EXPECT_EQ(names(set), (std::vector<std::string>{"first", "moved"}));
    EXPECT_EQ(set.slices[1].number, 2);
}

// A width or height of 0.4 drops the slice, and 0.5 by 0.5 is kept.
TEST(SliceSetParse, SliversBelowHalfAPixelAreSkipped) {
    const tmz::SliceSet set = parsed(setupXml(
        {{"S", {slice("thin", box(0, 0, 0.4, 50)), slice("flat", box(0, 0, 50, 0.4)),
                slice("ok", box(0, 0, 0.5, 0.5))}}}));
    EXPECT_EQ(names(set), (std::vector<std::string>{"ok"}));
}

TEST(SliceSetParse, CompositionFallbacks) {
    const tmz::SliceSet reach = parsed(setupXml(
        {{"S", {slice("a", box(0, 0, 3840, 100)), slice("b", box(0, 100, 10, 2160))}}}, 0, 0));
    // With no size written, the composition reaches the far edges of the slices: x to 3840 and y
    // to 2160.
    EXPECT_EQ(reach.compWidth, 3840.0);
    EXPECT_EQ(reach.compHeight, 2160.0);

    const tmz::SliceSet none = parsed(setupXml({}, 0, 0));
    EXPECT_EQ(none.compWidth, 1920.0);
    EXPECT_EQ(none.compHeight, 1080.0);

    // An unusable height replaces both values.
    std::string text = setupXml({{"S", {slice("a", box(0, 0, 800, 600))}}}, 1000, 1000);
    // 13 is the length of height="1000".
    text.replace(text.find("height=\"1000\""), 13, "height=\"abc\"");
    const tmz::SliceSet broken = parsed(text);
    // The bad height also discards the valid width, and both come from the slice extent.
    EXPECT_EQ(broken.compWidth, 800.0);
    EXPECT_EQ(broken.compHeight, 600.0);

    // Slices entirely left of and above the origin.
    const tmz::SliceSet negative =
        parsed(setupXml({{"S", {slice("a", box(-50, -50, -10, -10))}}}, 0, 0));
    // Slices with no positive extent give the 1920 by 1080 default.
    EXPECT_EQ(negative.compWidth, 1920.0);
    EXPECT_EQ(negative.compHeight, 1080.0);
}

TEST(SliceSetParse, SliceLimitHoldsForTheWholeSetup) {
    // Slices per screen; the set keeps the first kMaxSlices in document order.
    const std::vector<std::vector<int>> cases = {
        {4100},           // one screen past the limit
        {4100, 2},        // a later screen adds nothing
        {2000, 2000, 2000},
        {4095, 1},
        {4094, 1},        // exactly at the limit: all kept
        std::vector<int>(5000, 1),
    };
    for (const std::vector<int>& perScreen : cases) {
        std::vector<Screen> screens;
        std::vector<std::string> all;
        for (size_t s = 0; s < perScreen.size(); ++s) {
            Screen screen{"S" + std::to_string(s), {}};
            for (int i = 0; i < perScreen[s]; ++i) {
                // Each slice gets its own x, so no outline equals another and the duplicate rule
                // drops nothing.
                const auto n = static_cast<double>(all.size());
                all.push_back(std::to_string(all.size()));
                screen.layers.push_back(slice(all.back(), box(n, 0, n + 1, 1)));
            }
            screens.push_back(std::move(screen));
        }
        const tmz::SliceSet set = parsed(setupXml(screens));
        // Expected: the first kMaxSlices slices in document order, or all of them when fewer,
        // numbered 1 up to that count.
        const size_t kept = std::min(all.size(), tmz::kMaxSlices);
        all.resize(kept);
        EXPECT_EQ(set.slices.size(), kept) << perScreen.size() << " screens, first " << perScreen[0];
        // After a count mismatch the name comparison is skipped, so each case reports only once.
        if (set.slices.size() != kept) continue;
        EXPECT_EQ(names(set), all);
        EXPECT_EQ(set.slices.back().number, static_cast<int32_t>(kept));
    }
}

// This setup has no composition size and no Enabled params, yet it still yields one slice at 10 by
// 5. The constant pins the exact bytes hashed and their order.
TEST(SliceSetParse, ContentHashKnownAnswer) {
    // Worked by hand: seed 0x14650fb0739d0383, the doubles 10 and 5 (composition from the
    // slice's extent), "ab", then the four corners, all little-endian.
    const tmz::SliceSet set = parsed(
        "<ScreenSetup><screens><Screen name=\"S\"><layers><Slice><Params name=\"Common\">"
        "<Param name=\"Name\" value=\"ab\"/></Params><InputRect><v x=\"0\" y=\"0\"/><v x=\"10\" y=\"0\"/>"
        "<v x=\"10\" y=\"5\"/><v x=\"0\" y=\"5\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup>");
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.compWidth, 10.0);
    EXPECT_EQ(set.compHeight, 5.0);
    EXPECT_EQ(set.contentHash, 0x81e8f7cc63109bdcull);
}

TEST(SliceSetParse, ContentHash) {
    const std::vector<Screen> base = {{"Screen", {slice("a", box(0, 0, 10, 10))}}};
    const uint64_t hash = parsed(setupXml(base)).contentHash;
    EXPECT_EQ(parsed(setupXml(base)).contentHash, hash);

    auto renamedScreen = base;
    renamedScreen[0].name = "Other";
    // The screen name does not feed the hash, but the slice name, a corner coordinate and the
    // composition size do.
    EXPECT_EQ(parsed(setupXml(renamedScreen)).contentHash, hash);

    auto renamedSlice = base;
    renamedSlice[0].layers[0].name = "b";
    EXPECT_NE(parsed(setupXml(renamedSlice)).contentHash, hash);

    auto moved = base;
    moved[0].layers[0].rect[2].x = 10.25;
    EXPECT_NE(parsed(setupXml(moved)).contentHash, hash);

    EXPECT_NE(parsed(setupXml(base, 1280, 720)).contentHash, hash);

    // Extra host elements and attribute order do not matter.
    std::string noisy = setupXml(base);
    // 9 is the length of "<screens>". An unknown element before the screens list leaves the hash
    // unchanged.
    noisy.replace(noisy.find("<screens>"), 9, "<SoftEdging a='1'><Params name='x'/></SoftEdging><screens>");
    EXPECT_EQ(parsed(noisy).contentHash, hash);
}

// presetFile is read only from the root ScreenSetup, with entities decoded. The same attribute on
// a nested element is ignored.
TEST(SliceSetParse, RootPresetFileIsRecorded) {
    EXPECT_EQ(parsed("<?xml version='1.0'?><ScreenSetup presetFile='a &amp; b.xml'/>").presetFile,
              "a & b.xml");
    EXPECT_EQ(parsed("<ScreenSetup><Inner presetFile='x'/></ScreenSetup>").presetFile, "");
}

TEST(WildcardMatch, Cases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // '*' matches any run including an empty one, '?' exactly one character, and matching is
    // case-sensitive. "*aab" against "aaab" requires retrying the star after a partial match, and
    // "*x" matches the literal "*x".
    const Case cases[] = {
        {"", "", true},          {"", "a", false},        {"*", "", true},
        {"*", "anything", true}, {"a*", "abc", true},     {"*c", "abc", true},
        {"a?c", "abc", true},    {"a?c", "ac", false},    {"*b*", "abc", true},
        {"a*b*c", "axxbyyc", true}, {"a*", "b", false},   {"**", "x", true},
        {"*aab", "aaab", true},  {"abc", "ab", false},    {"ab", "abc", false},
        {"*x", "*x", true},      {"?", "", false},        {"A", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmz::wildcardMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    }
}

class SliceFilter : public testing::Test {
protected:
    void SetUp() override {
        // Six slices numbered 1 to 6: Main holds 1 to 3, Side holds 4 and 5, and X holds 6.
        set = parsed(setupXml({
            {"Main",
             {slice("Left", box(0, 0, 10, 10)), slice("Right", box(20, 0, 30, 10)),
              slice("Top Bar", box(40, 0, 50, 10))}},
            {"Side", {slice("A", box(0, 20, 10, 30)), slice("2", box(20, 20, 30, 30))}},
            {"X", {slice("Left Wing", box(40, 20, 50, 30))}},
        }));
        ASSERT_EQ(set.slices.size(), 6u);
    }

    // Slice numbers in the order filter returns them.
    std::vector<int32_t> numbers(const std::string& text) const {
        std::vector<int32_t> out;
        for (const tmz::Slice* s : set.filter(text)) out.push_back(s->number);
        return out;
    }

    tmz::SliceSet set;
};

TEST_F(SliceFilter, Table) {
    using N = std::vector<int32_t>;
    const N all = {1, 2, 3, 4, 5, 6};
    // Per this table: empty text, "all" with any case and spacing, and "*" select everything.
    // Digits select by number, never by a name like slice 5's. Ranges work in either direction and
    // are clipped to the count. An open start and 0 select nothing, and "3-" gives 1 to 3. Repeats
    // collapse and empty comma items are skipped. Name patterns ignore case and also match
    // "screen/name" or a bare screen name, so "?" catches 6 through screen X. An overflowing
    // number selects nothing.
    const std::pair<const char*, N> cases[] = {
        {"", all},
        {"  ALL ", all},
        {"*", all},
        {"tat ca", all},
        {"T\xe1\xba\xa5t c\xe1\xba\xa3", all},
        {"3", {3}},
        {"2-4", {2, 3, 4}},
        {"4-2", {2, 3, 4}},
        {"2 - 4", {2, 3, 4}},
        {"-3", {}},
        {"3-", {1, 2, 3}},
        {"5-99", {5, 6}},
        {"0", {}},
        {"1,1, 1", {1}},
        {"1,3", {1, 3}},
        {" , ,3,", {3}},
        {"2", {2}},  // digits are numbers even though slice 5 is named "2"
        {"left*", {1, 6}},
        {"LEFT*", {1, 6}},
        {"main/*", {1, 2, 3}},
        {"main", {1, 2, 3}},
        {"side/a", {4}},
        {"?", {4, 5, 6}},
        {"t?p*", {3}},
        {"1, left wing", {1, 6}},
        {"nomatch", {}},
        {"99999999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(numbers(c.first), c.second) << '"' << c.first << '"';
}

}  // namespace
