// The parameter table as data: how its rows become each module's listing, and how a host's
// float is stored into the settings.
#include "plugin/parameters.h"

#include <gtest/gtest.h>

using namespace tmz;

namespace {

TEST(Parameters, RowsBecomeEachModulesListing) {
    for (const bool effect : {true, false}) {
        const std::vector<Parameter>& list = parameters(effect);
        for (size_t i = 0; i < list.size(); ++i) {
            const Parameter& p = list[i];
            EXPECT_TRUE(effect || !p.row->effectOnly) << p.name;
            if (p.row->id == kNoId) continue;  // looked up by nothing
            EXPECT_EQ(paramIndex(effect, p.row->id, p.letter), static_cast<int>(i)) << p.name;
            EXPECT_EQ(paramName(p.row->id, p.letter), p.name);
        }
    }
    // A run of per-source rows goes letter by letter, a lone one (the images) too.
    const std::vector<Parameter>& source = parameters(false);
    const int size = paramIndex(false, kSize, 0);
    const char* const expected[] = {"A Size", "A Rotate", "A Shift X", "A Shift Y", "B Size"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(source[static_cast<size_t>(size + k)].name, expected[k]);
    EXPECT_EQ(source[static_cast<size_t>(paramIndex(false, kShiftY, 3))].group, "Source D");
    EXPECT_EQ(paramIndex(false, kImage, 1), paramIndex(false, kImage, 0) + 1);
    EXPECT_EQ(paramName(kImage, 2), "Image C");
    EXPECT_EQ(paramName(kLinePos), "Line Pos");  // an "L" inside a word stays
    EXPECT_EQ(paramIndex(false, kUseVideo), -1);
    EXPECT_EQ(paramIndex(true, kUseVideo), paramIndex(true, kStartFrom) + 1);
}

// As the module reads a host's float each frame: options the nearest entry within the list, toggles above
// one half, "Area" on from its second entry, numbers as given (also out of range).
TEST(Parameters, StoredAsTheModuleReadsThem) {
    struct Case {
        ParamId id;
        int letter;
        float value;
        double (*read)(const TileSettings&);
        double want;
    };
    const Case cases[] = {
        {kDirection, 0, 2.5f, [](const TileSettings& s) { return double(s.direction); }, 3},
        {kDirection, 0, 40.0f, [](const TileSettings& s) { return double(s.direction); }, 3},
        {kPattern, 0, -2.0f, [](const TileSettings& s) { return double(s.pattern); }, 0},
        {kLockAspect, 0, 0.5f, [](const TileSettings& s) { return double(s.lockAspect); }, 0},
        {kPop, 0, 0.51f, [](const TileSettings& s) { return double(s.pop); }, 1},
        {kArea, 0, 0.4f, [](const TileSettings& s) { return double(s.eachSlice); }, 0},
        {kArea, 0, 0.6f, [](const TileSettings& s) { return double(s.eachSlice); }, 1},
        {kSpeed, 0, 900.0f, [](const TileSettings& s) { return s.speed; }, 900},
        {kTiles, 0, 12.5f, [](const TileSettings& s) { return s.tiles; }, 12.5},
        {kShiftX, 2, -1.5f, [](const TileSettings& s) { return s.sources[2].shiftX; }, -1.5},
        {kShiftX, 2, -1.5f, [](const TileSettings& s) { return s.sources[1].shiftX; }, 0},
        {kReset, 0, 1.0f, [](const TileSettings& s) { return double(s.reset); }, 1},
    };
    for (const Case& c : cases) {
        TileSettings s;
        storeValue(s, paramRow(c.id), c.letter, c.value);
        EXPECT_EQ(c.read(s), c.want) << paramName(c.id, c.letter) << " = " << c.value;
    }
}

// A new TileSettings holds what the listing says a new instance holds.
TEST(Parameters, SettingsStartAtTheListedDefaults) {
    const TileSettings s;
    EXPECT_EQ(s.speed, 50.0);
    EXPECT_EQ(s.tiles, 12.0);
    EXPECT_EQ(s.gap, static_cast<double>(0.3f));  // the float a host reads
    EXPECT_EQ(s.pattern, 6);                      // "ABCD"
    EXPECT_TRUE(s.lockAspect && s.fitDirection && !s.pop && !s.reset && !s.eachSlice);
    EXPECT_EQ(s.useVideo, kVideoOff);
    for (const SourceSettings& src : s.sources)
        EXPECT_TRUE(src.size == 1.0 && src.rotate == 0.0 && src.shiftX == 0.0 && src.shiftY == 0.0);
}

}  // namespace
