// Loop lengths as numbers: the periods against a table of settings, each checked against the
// motion it describes (advanceMotion over one period returns to the same picture), and the
// loop on the frame grid, including settings that have none within the bound.
#include "plugin/loop_period.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tmz;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Settings as the module holds them: parameter values are floats.
TileSettings settings(double speed, double tiles, int pattern) {
    TileSettings s;
    s.speed = static_cast<float>(speed);
    s.tiles = static_cast<float>(tiles);
    s.pattern = pattern;
    return s;
}

// Distance between two values on a circle of `period`.
double onCircle(double a, double b, double period) {
    const double d = std::fabs(std::fmod(a - b, period));
    return std::min(d, period - d);
}

std::string listed(const std::vector<Period>& periods) {
    std::string s;
    for (const Period& p : periods) s += (s.empty() ? "" : ", ") + p.setting + " " + std::to_string(p.seconds);
    return s;
}

TEST(LoopPeriod, EachMotionAgainstATableOfSettings) {
    const std::array<double, 4> none{};
    struct Case {
        const char* what;
        TileSettings s;
        std::vector<std::pair<const char*, double>> periods;
    };
    std::vector<Case> cases;
    // "Speed" 100 moves "Tiles" slots in 4 s; the picture repeats after a whole pattern.
    cases.push_back({"12 tiles, ABCD at 100", settings(100, 12, 6), {{"Speed", 4.0 / 3.0}}});
    cases.push_back({"5 tiles, ABCD at 100: not 4 s", settings(100, 5, 6), {{"Speed", 3.2}}});
    cases.push_back({"5 tiles, A at 100", settings(100, 5, 0), {{"Speed", 0.8}}});
    cases.push_back({"defaults: 12 tiles, ABCD at 50", settings(50, 12, 6), {{"Speed", 8.0 / 3.0}}});
    cases.push_back({"ABC at 25 on 7 tiles", settings(25, 7, 5), {{"Speed", 3.0 / (0.0625 * 7)}}});
    cases.push_back({"12.5 tiles count as 13", settings(100, 12.5, 4), {{"Speed", 2.0 / 3.25}}});
    cases.push_back({"still line", settings(0, 12, 6), {}});
    {
        TileSettings s = settings(100, 12, 6);
        s.alternate = true;
        s.phase = 0.37f;
        s.direction = kUp;
        cases.push_back({"Alternate, Phase and Direction change nothing", s, {{"Speed", 4.0 / 3.0}}});
    }
    {
        TileSettings s = settings(0, 12, 6);
        s.popSpeed = 0.5f;
        cases.push_back({"Pop off: its speed does not count", s, {}});
        s.pop = true;
        cases.push_back({"Pop Start to End: a sweep", s, {{"Pop Speed", 2.0}}});
        s.popFrom = kEndToStart;
        cases.push_back({"Pop End to Start: a sweep", s, {{"Pop Speed", 2.0}}});
        s.popFrom = kBounce;
        cases.push_back({"Pop Bounce: there and back", s, {{"Pop Speed", 4.0}}});
    }
    {
        TileSettings s = settings(0, 12, 6);
        s.spin = -90.0f;
        cases.push_back({"Spin -90: a turn in 4 s", s, {{"Spin", 4.0}}});
        s.speed = 50.0f;
        s.pop = true;
        s.popSpeed = 0.35f;
        cases.push_back({"all three", s, {{"Speed", 8.0 / 3.0}, {"Pop Speed", 1.0 / 0.35}, {"Spin", 4.0}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Period> got = loopPeriods(c.s, none, false, {});
        ASSERT_EQ(got.size(), c.periods.size()) << listed(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].setting, c.periods[i].first);
            EXPECT_NEAR(got[i].seconds, c.periods[i].second, 1e-6 * c.periods[i].second);
        }

        // One period of frames brings back what the picture is drawn from: the offset by whole
        // patterns, the Pop progress, the spin angle by whole turns.
        for (const Period& p : got) {
            MotionState start;
            advanceMotion(start, c.s, 0.123, false);
            MotionState state = start;
            const int frames = 240;
            for (int i = 1; i <= frames; ++i) advanceMotion(state, c.s, start.time + i * p.seconds / frames, false);
            double missed = 0.0;
            if (p.setting == "Speed")
                missed = onCircle(state.slideOffset, start.slideOffset, patternLength(c.s.pattern));
            if (p.setting == "Pop Speed")
                missed = std::fabs(popProgress(state, c.s.popFrom) - popProgress(start, c.s.popFrom));
            if (p.setting == "Spin") missed = onCircle(state.spinAngle, start.spinAngle, 2 * kPi);
            EXPECT_LT(missed, 1e-9) << p.setting;
        }
    }
}

// Half a period does not bring the picture back: the formulas are not just any multiple.
TEST(LoopPeriod, HalfAPeriodIsNotALoop) {
    TileSettings s = settings(100, 5, 6);
    const double slide = loopPeriods(s, {}, false, {})[0].seconds;
    MotionState state;
    for (int i = 1; i <= 100; ++i) advanceMotion(state, s, i * slide / 2 / 100, false);
    EXPECT_GT(onCircle(state.slideOffset, 0.0, patternLength(s.pattern)), 1.0);
}

TEST(LoopPeriod, AnimationsCountOnlyWhereTheyAreShown) {
    const std::array<double, 4> gifs = {0.7, 1.1, 0.0, 2.0};  // C is a still picture
    struct Case {
        const char* what;
        int pattern;
        int useVideo;
        bool video;
        std::vector<const char*> counted;
    };
    const Case cases[] = {
        {"ABCD: every animation", 6, kVideoOff, false, {"Image A", "Image B", "Image D"}},
        {"AB", 4, kVideoOff, false, {"Image A", "Image B"}},
        {"C: a still", 2, kVideoOff, false, {}},
        {"ABC", 5, kVideoOff, false, {"Image A", "Image B"}},
        {"video as A", 6, 1, true, {"Image B", "Image D"}},
        {"video as D", 6, 4, true, {"Image A", "Image B"}},
        {"video in every tile", 6, kVideoAllTiles, true, {}},
        {"\"Use Video\" without an input (source build)", 6, kVideoAllTiles, false, {"Image A", "Image B", "Image D"}},
    };
    for (const Case& c : cases) {
        TileSettings s = settings(0, 12, c.pattern);
        s.useVideo = c.useVideo;
        const std::vector<Period> got = loopPeriods(s, gifs, c.video, {});
        ASSERT_EQ(got.size(), c.counted.size()) << c.what << ": " << listed(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].setting, c.counted[i]) << c.what;
    }
}

TEST(LoopPeriod, ShortestLoopOnTheFrameGrid) {
    const auto period = [](const char* setting, double seconds, double tolerance = 1e-9) {
        return Period{setting, kSpeed, -1, seconds, tolerance};
    };
    struct Case {
        const char* what;
        std::vector<Period> periods;
        double fps;
        uint32_t frames;  // 0: none within 60 s
    };
    const Case cases[] = {
        {"still: one frame", {}, 30, 1},
        {"defaults' slide at 60 fps", {period("Speed", 8.0 / 3.0)}, 60, 160},
        {"defaults' slide at 25 fps: 8 s", {period("Speed", 8.0 / 3.0)}, 25, 200},
        {"slide 2 s, Bounce 4 s", {period("Speed", 2.0), period("Pop Speed", 4.0)}, 30, 120},
        {"Pop Speed 0.35 as a float: 20 s, within its grid", {period("Pop Speed", 1.0 / 0.35f, 1.2e-6)}, 30, 600},
        {"GIF 440 ms at 50 fps", {period("Image A", 0.44)}, 50, 22},
        {"GIF 440 ms at 30 fps: 2.2 s", {period("Image A", 0.44)}, 30, 66},
        {"GIF 0.7 s and slide 4 s: 28 s", {period("Speed", 4.0), period("Image A", 0.7)}, 10, 280},
        {"a 1 s period at 29.97 fps: 100 s", {period("Speed", 1.0)}, 29.97, 0},
        {"Spin 7, 5 ms allowed: 1543 frames miss a turn by 4.8 ms", {period("Spin", 360.0 / 7.0, 5e-3)}, 30, 1543},
        {"Spin 7, 1 ms allowed: none", {period("Spin", 360.0 / 7.0, 1e-3)}, 30, 0},
        {"slide 8 s and Bounce 9 s: 72 s", {period("Speed", 8.0), period("Pop Speed", 9.0)}, 30, 0},
    };
    for (const Case& c : cases) {
        const LoopLength loop = shortestLoop(c.periods, c.fps);
        EXPECT_EQ(loop.frames, c.frames) << c.what;
        EXPECT_EQ(c.frames != 0 && closesLoop(c.periods, loop.seconds), c.frames != 0) << c.what;
    }
}

// A miss at the seam is allowed as movement in pixels of the export: a wide tile allows less.
TEST(LoopPeriod, TolerancesAreTheSeamsPixels) {
    TileSettings s = settings(50, 1, 6);  // one slot of the whole width: 0.125 slots a second
    s.spin = 7.0f;
    s.pop = true;
    s.popSpeed = 0.35f;
    for (const OutputSize size : {OutputSize{160, 90}, OutputSize{3840, 2160}}) {
        const double slot = size.width;  // one tile spans the line
        for (const Period& p : loopPeriods(s, {}, false, size)) {
            SCOPED_TRACE(p.setting + " at " + std::to_string(int(size.width)) + " px");
            if (p.param == kSpeed) {
                EXPECT_NEAR(p.tolerance * 0.125 * slot, kSeamPixels, 1e-12);
            } else if (p.param == kPopSpeed) {
                EXPECT_LE(p.tolerance * 0.35 * 3 * slot, kSeamPixels);
                EXPECT_LE(p.tolerance * 0.35, 0.5 / 1048576.0);  // onto the sweep's start, not its far end
            } else {
                // The tile (a slot over 1.3 with the default gap) turns about its centre.
                EXPECT_LE(p.tolerance * 7.0 / 360.0 * 2 * kPi * slot / 1.3 / 2, kSeamPixels);
            }
        }
    }
    // "Spin" 7 turns in 51.43 s: 1542 frames at 30 fps miss it by 29 ms, unseen in a tile of 7 px
    // but not in one of 170 px.
    TileSettings spin = settings(0, 12, 6);
    spin.spin = 7.0f;
    EXPECT_EQ(shortestLoop(loopPeriods(spin, {}, false, {160, 90}), 30).frames, 1542u);
    EXPECT_EQ(shortestLoop(loopPeriods(spin, {}, false, {3840, 2160}), 30).frames, 0u);
}

TEST(LoopPeriod, NoLoopWithinTheBoundNamesTheSettingToChange) {
    TileSettings s = settings(50, 12, 6);  // 2.667 s
    s.spin = 11.0f;                         // 32.7 s, no whole number of frames
    std::vector<Period> periods = loopPeriods(s, {}, false, {});
    ASSERT_EQ(shortestLoop(periods, 30).frames, 0u);
    std::vector<Period> blame = periodsToChange(periods, 30);
    ASSERT_EQ(blame.size(), 1u);
    EXPECT_EQ(blame[0].setting, "Spin");

    // Each closes alone (8 s, 9 s), only not together within 60 s: both are named.
    s = settings(100, 12, 6);
    s.speed = 100.0f / 6.0f;  // 4 slots in 8 s
    s.spin = 40.0f;           // 9 s a turn
    periods = loopPeriods(s, {}, false, {});
    ASSERT_EQ(shortestLoop(periods, 30).frames, 0u);
    blame = periodsToChange(periods, 30);
    ASSERT_EQ(blame.size(), 2u);
    EXPECT_EQ(blame[0].setting, "Speed");
    EXPECT_EQ(blame[1].setting, "Spin");
    // A longer bound finds their 72 s.
    EXPECT_EQ(shortestLoop(periods, 30, 100).frames, 72u * 30u);
}

}  // namespace
