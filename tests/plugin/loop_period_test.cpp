// Loop lengths as numbers: the periods against a table of settings, each checked against the
// motion it describes (advanceMotion over one period returns to the same picture); the loop on
// the frame grid, which closes only where the module's own motion is back on frame 0's grid
// value; and nudges, which close a near loop by moving a setting a hair.
#include "plugin/loop_period.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tmz;

namespace {

// Settings as the module holds them: parameter values are floats.
TileSettings settings(double speed, double tiles, int pattern) {
    TileSettings s;
    s.speed = static_cast<float>(speed);
    s.tiles = static_cast<float>(tiles);
    s.pattern = pattern;
    return s;
}

Moving moving(const TileSettings& s, std::array<double, 4> animations = {}, bool video = false) {
    return {s, animations, video};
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
        const std::vector<Period> got = loopPeriods(moving(c.s), {});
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
    const double slide = loopPeriods(moving(s), {})[0].seconds;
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
        const std::vector<Period> got = loopPeriods(moving(s, gifs, c.video), {});
        ASSERT_EQ(got.size(), c.counted.size()) << c.what << ": " << listed(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].setting, c.counted[i]) << c.what;
    }
}

// The loop found is the first frame at which the module's motion is back on frame 0's grid
// value: a loop that misses by a hair (however far under a pixel) is none, and one whose
// arithmetic lands a hair short of a whole period (8/3 s at 60 fps: 3.9999999999999996 slots)
// is one. The frame counts are the whole numbers of each period worked out by hand.
TEST(LoopPeriod, ShortestLoopOnTheFrameGrid) {
    TileSettings bounce = settings(100, 6, 5);  // 2 s slide
    bounce.pop = true;
    bounce.popFrom = kBounce;
    bounce.popSpeed = 0.5f;  // 4 s there and back
    TileSettings pop35 = settings(0, 12, 6);
    pop35.pop = true;
    pop35.popSpeed = 0.35f;  // 0.34999999: 7 sweeps in 20 s land on the sweep's start
    TileSettings spin7 = settings(0, 12, 6);
    spin7.spin = 7.0f;  // 51.43 s a turn
    TileSettings turns = settings(25, 8, 6);  // 0.5 slots a second: 8 s
    turns.spin = 40.0f;                       // 9 s: 72 s together
    const std::array<double, 4> gif044 = {0.44, 0, 0, 0};
    const std::array<double, 4> gif07 = {0.7, 0, 0, 0};
    struct Case {
        const char* what;
        Moving m;
        double fps;
        uint32_t frames;  // 0: none within 60 s
    };
    const Case cases[] = {
        {"still: one frame", moving(settings(0, 12, 6)), 30, 1},
        {"defaults at 60 fps: 8/3 s", moving(settings(50, 12, 6)), 60, 160},
        {"defaults at 25 fps: 8 s", moving(settings(50, 12, 6)), 25, 200},
        // 2.667 s is 2666.67 frames: 2665 frames miss by 0.0025 slots, under a pixel, but miss.
        {"defaults at 1000 fps: 8 s", moving(settings(50, 12, 6)), 1000, 8000},
        {"slide 2 s, Bounce 4 s", moving(bounce), 30, 120},
        {"Pop Speed 0.35 as a float: 20 s", moving(pop35), 30, 600},
        {"GIF 440 ms at 50 fps", moving(settings(0, 12, 0), gif044), 50, 22},
        {"GIF 440 ms at 30 fps: 2.2 s", moving(settings(0, 12, 0), gif044), 30, 66},
        {"GIF 0.7 s and slide 4 s: 28 s", moving(settings(100, 4, 6), gif07), 10, 280},
        {"a 1 s slide at 29.97 fps: 100 s", moving(settings(100, 8, 4)), 29.97, 0},
        // 583 frames miss 24 slots by 0.0008: the near loop the tolerance used to allow.
        {"Speed 38 on 13 tiles: 800 s", moving(settings(38, 13, 6)), 30, 0},
        {"Spin 7: 1543 frames miss a turn by 4.8 ms", moving(spin7), 30, 0},
        {"slide 8 s and spin 9 s: 72 s", moving(turns), 30, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Period> periods = loopPeriods(c.m, {480, 270});
        const LoopLength loop = shortestLoop(c.m, periods, c.fps);
        EXPECT_EQ(loop.frames, c.frames) << c.what;
        EXPECT_DOUBLE_EQ(loop.seconds, c.frames / c.fps) << c.what;
    }
    // A longer bound finds the 72 s.
    EXPECT_EQ(shortestLoop(moving(turns), loopPeriods(moving(turns), {}), 30, 100).frames, 72u * 30u);
}

// The check is the module's own motion: where it says frame N closes, advanceMotion run frame
// by frame from 0 (as the module runs it) is back on frame 0's values; where it does not, some
// value is off.
TEST(LoopPeriod, FrameCheckAgreesWithTheMotionFrameByFrame) {
    TileSettings s = settings(38, 13, 6);
    s.pop = true;
    s.popSpeed = 0.35f;
    s.spin = -36.0f;
    const Moving m = moving(s);
    const std::vector<Period> periods = loopPeriods(m, {});
    const FrameCheck check(m, 30);
    MotionState zero, state;
    advanceMotion(zero, s, 0.0, false);
    advanceMotion(state, s, 0.0, false);
    for (uint32_t k = 1; k <= 1200; ++k) {
        advanceMotion(state, s, k / 30.0, false);
        EXPECT_EQ(check.closes(periods[0], k), state.slideOffset == zero.slideOffset) << k;
        EXPECT_EQ(check.closes(periods[1], k), popProgress(state, s.popFrom) == popProgress(zero, s.popFrom)) << k;
        EXPECT_EQ(check.closes(periods[2], k), state.spinAngle == zero.spinAngle) << k;
    }
    // 600 frames close Pop and spin; the slide's 19.4 s near loop (583 frames) does not.
    EXPECT_TRUE(check.closes(periods[1], 600));
    EXPECT_TRUE(check.closes(periods[2], 600));
    EXPECT_FALSE(check.closes(periods[0], 583));
}

// A near loop is closed by moving its setting to a float with which the motion closes exactly,
// unseen: the tiles end up at most kNudgePixels from where the value given puts them.
TEST(LoopPeriod, NudgesCloseNearLoopsUnseen) {
    TileSettings spin = settings(50, 12, 6);
    spin.spin = 7.0f;
    TileSettings gif = settings(38, 13, 6);
    TileSettings rows = settings(7, 12, 6);
    rows.rows = 24.0f;
    struct Case {
        const char* what;
        Moving m;
        double fps;
        uint32_t frames;  // 0: no nudge closes a loop
        std::vector<ParamId> nudged;
    };
    const Case cases[] = {
        {"Speed 38 on 13 tiles", moving(settings(38, 13, 6)), 30, 583, {kSpeed}},
        {"Speed 7 on 24 rows", moving(rows), 30, 1143, {kSpeed}},
        // 1641 frames miss by 0.001 slots, but a float step of 36 moves 64 slots by 7e-6, seven
        // grid steps: no float closes that loop, nor a later one.
        {"Speed 36 on 13 tiles: floats too coarse", moving(settings(36, 13, 6)), 30, 0, {}},
        // The spin's near loop (1543 frames, 51.43 s) is 19.3 slides: no nudge of the spin closes both.
        {"Spin 7 beside a slide", moving(spin), 30, 0, {}},
        // An animation is met as it is: 0.7 s does not go into 583 frames.
        {"animation is never nudged", moving(gif, {0.7, 0, 0, 0}), 30, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputSize size{480, 270};
        const std::vector<Period> periods = loopPeriods(c.m, size);
        ASSERT_EQ(shortestLoop(c.m, periods, c.fps).frames, 0u) << "a loop as the settings are";
        const NudgedLoop nudged = shortestNudgedLoop(c.m, periods, c.fps);
        EXPECT_EQ(nudged.loop.frames, c.frames);
        ASSERT_EQ(nudged.nudges.size(), c.nudged.size());
        if (c.frames == 0) continue;
        const std::vector<Period> after = loopPeriods(nudged.moving, size);
        EXPECT_TRUE(FrameCheck(nudged.moving, c.fps).closes(after, c.frames));
        for (size_t i = 0; i < c.nudged.size(); ++i) {
            const Nudge& n = nudged.nudges[i];
            EXPECT_EQ(n.param, c.nudged[i]);
            EXPECT_EQ(n.to, static_cast<double>(static_cast<float>(n.to)));  // a float the module holds
            // The slide moves slideSpeed slots a second; a slot is 480 / tiles pixels.
            const double tiles = tileCount(c.m.settings.tiles);
            const double pixels = std::fabs(n.to - n.from) / 400.0 * tiles * nudged.loop.seconds * 480.0 / tiles;
            EXPECT_LE(pixels, kNudgePixels) << n.from << " to " << n.to;
            EXPECT_GT(pixels, 0.0);
        }
    }
}

// The nudge allowed is the seam's pixels at the export's size: a wide tile allows less.
TEST(LoopPeriod, NudgesAreMeasuredInTheExportsPixels) {
    TileSettings s = settings(50, 1, 6);  // one slot of the whole width: 0.125 slots a second
    s.spin = 7.0f;
    s.pop = true;
    s.popSpeed = 0.35f;
    for (const OutputSize size : {OutputSize{160, 90}, OutputSize{3840, 2160}}) {
        const double slot = size.width;  // one tile spans the line
        for (const Period& p : loopPeriods(moving(s), size)) {
            SCOPED_TRACE(p.setting + " at " + std::to_string(int(size.width)) + " px");
            if (p.param == kSpeed) {
                EXPECT_NEAR(p.nudge * 0.125 * slot, kNudgePixels, 1e-12);
            } else if (p.param == kPopSpeed) {
                EXPECT_LE(p.nudge * 0.35 * 3 * slot, kNudgePixels);
            } else {
                // The tile (a slot over 1.3 with the default gap) turns about its centre.
                EXPECT_LE(p.nudge * 7.0 / 360.0 * 2 * kPi * slot / 1.3 / 2, kNudgePixels);
            }
        }
    }
}

}  // namespace
