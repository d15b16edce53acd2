// The line's motion, the Pop sweep, the reach and the uniform values, checked as numbers.
#include "plugin/motion.h"
#include "plugin/tile_uniforms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace tmz;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Distance on the circle of the default pattern (4 slots): 3.9999999 and 0 are the same place.
double wrapDistance(double a, double b) {
    const double d = std::fabs(std::fmod(a - b, 4.0));
    return std::min(d, 4.0 - d);
}

using Four = std::array<float, 4>;
// The whole slots and rows a reach covers, as the fragment stage rounds it (its fade aside).
Four steps(const Reach& r) {
    const auto whole = [](float extent) { return std::floor(extent + 0.5f); };
    return {whole(r.tileExtent), whole(r.rowExtent), whole(r.popTileExtent), whole(r.popRowExtent)};
}
// Components of a block by their GLSL names.
using Floats = std::vector<float>;
Floats values(const TileUniforms& u, std::initializer_list<const char*> names, size_t source = 0) {
    Floats out;
    for (const char* name : names) out.push_back(u.value(name, source));
    return out;
}
const std::initializer_list<const char*> kPlace = {"size", "rotation", "shift.x", "shift.y"};
const std::initializer_list<const char*> kPicture = {"shown", "aspect", "fromVideo"};

// One frame `delta` seconds after the last.
void step(MotionState& state, const TileSettings& s, double delta) {
    advanceMotion(state, s, state.time + delta, false);
}

// Runs `seconds` of frames, frame i at i x `frame`, and returns the state.
MotionState run(const TileSettings& s, double seconds, double frame = kFrame, MotionState state = {}) {
    const int frames = static_cast<int>(std::lround(seconds / frame));
    const double start = state.time;
    for (int i = 1; i <= frames; ++i) advanceMotion(state, s, start + i * frame, false);
    return state;
}

// Host floats become counts and option indices through clampRound: halves away from zero, huge
// values clamped before the conversion, NaN the low end, also at the limits of int.
TEST(Motion, ClampRoundTakesAnyHostFloat) {
    struct Case {
        double value;
        int lo, hi, want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{2.5, 1, 24, 3}, Case{2.49, 1, 24, 2}, Case{-0.5, -5, 5, -1}, Case{0.0, 1, 64, 1},
                         Case{1e30, 1, 64, 64}, Case{-1e30, 1, 64, 1}, Case{nan, 1, 64, 1}, Case{inf, 0, 6, 6},
                         Case{-inf, 0, 6, 0}, Case{1e30, INT_MIN, INT_MAX, INT_MAX},
                         Case{-1e30, INT_MIN, INT_MAX, INT_MIN}, Case{nan, INT_MIN, INT_MAX, INT_MIN}})
        EXPECT_EQ(clampRound(c.value, c.lo, c.hi), c.want) << c.value << " in [" << c.lo << ", " << c.hi << "]";
}

TEST(Motion, SpeedHundredCrossesTheLineInFourSecondsWhateverTheTiles) {
    struct Case {
        double tiles;
        double slotsPerSecond;
    };
    for (const Case c : {Case{12, 3.0}, Case{4, 1.0}, Case{64, 16.0}}) {
        TileSettings s;
        s.speed = 100;
        s.tiles = c.tiles;
        EXPECT_LT(wrapDistance(run(s, 1.0).slideOffset, c.slotsPerSecond), 1e-9) << c.tiles << " tiles";
        // A whole line (tiles slots) in 4 s; with 12 tiles that is exactly one wrap.
        EXPECT_LT(wrapDistance(run(s, 4.0).slideOffset, c.slotsPerSecond * 4.0), 1e-6) << c.tiles << " tiles";
    }
    TileSettings s;
    s.speed = 100;
    EXPECT_LT(wrapDistance(run(s, 4.0).slideOffset, 0.0), 1e-6);
    s.speed = 0;
    EXPECT_EQ(run(s, 3.0).slideOffset, 0.0);
}

TEST(Motion, ResetRestartsSlideAndPopButKeepsSpin) {
    TileSettings s;
    s.speed = 100;
    s.spin = 90;
    s.popSpeed = 0.5;
    MotionState state = run(s, 1.5);
    ASSERT_NEAR(state.slideOffset, 0.5, 1e-6);  // 4.5 slots along a pattern of 4
    const double spun = state.spinAngle;
    s.reset = true;
    step(state, s, 0.1);
    // The previous offset counts as 0; values sit on a grid of 2^-20 of a slot, sweep or turn.
    EXPECT_NEAR(state.slideOffset, 0.3, 1e-6);
    EXPECT_NEAR(state.popPhase, 0.05, 1e-6);
    EXPECT_NEAR(state.spinAngle, spun + 0.1 * kPi / 2.0, 1e-5);

    s.speed = 0;
    step(state, s, kFrame);
    EXPECT_EQ(state.slideOffset, 0.0);
    EXPECT_EQ(moveOffset(state, s), 0.0);  // slot 0 starts exactly at the line start
}

TEST(Motion, DirectionsMirrorAndPhaseShiftsTowardRightOrBottom) {
    MotionState state;
    state.slideOffset = 2.5;
    TileSettings s;
    for (int d : {kLeft, kRight, kUp, kDown}) {
        s.direction = d;
        const double sense = (d == kLeft || d == kUp) ? -1.0 : 1.0;
        s.phase = 0.0;
        EXPECT_DOUBLE_EQ(moveOffset(state, s), sense * 2.5) << d;
        // "Phase" 0.5 with 12 tiles: 6 slots toward the right (or bottom) in every direction.
        s.phase = 0.5;
        EXPECT_DOUBLE_EQ(moveOffset(state, s) - sense * 2.5, 6.0) << d;
    }
    // Shifts of whole wraps leave the picture as it is; the offset stays within one wrap.
    state.slideOffset = 11.0;
    s.direction = kRight;
    s.phase = 1.0;
    s.tiles = 64;
    EXPECT_DOUBLE_EQ(moveOffset(state, s), std::fmod(64.0 + 11.0, 12.0));
}

TEST(Motion, SpinWindsBothWaysWithinOneTurn) {
    TileSettings s;
    s.spin = 720;
    EXPECT_NEAR(run(s, 0.25).spinAngle, kPi, 1e-9);
    s.spin = -90;
    EXPECT_NEAR(run(s, 1.0).spinAngle, -kPi / 2.0, 1e-9);
    for (double spin : {720.0, -720.0}) {
        s.spin = spin;
        MotionState state;
        for (int i = 0; i < 1000; ++i) {
            step(state, s, 0.1 + 1e-3 * i);
            ASSERT_GT(state.spinAngle, -2.0 * kPi);
            ASSERT_LT(state.spinAngle, 2.0 * kPi);
            ASSERT_TRUE(spin > 0 ? state.spinAngle >= 0.0 : state.spinAngle <= 0.0);
        }
    }
}

// With settings that stay as they are, a frame's motion is a function of its time alone: frame
// k drawn after every frame before it, or straight after frame 0 (the host seeking), is the
// same. An export plans its loop on that.
TEST(Motion, AFrameIsAFunctionOfItsTimeAlone) {
    TileSettings s;
    s.speed = 38.0f;
    s.tiles = 13.0f;
    s.pop = true;
    s.popSpeed = 0.35f;
    s.spin = -7.0f;
    MotionState stepped, zero;
    advanceMotion(stepped, s, 0.0, false);
    advanceMotion(zero, s, 0.0, false);
    for (int k = 1; k <= 1800; ++k) {
        advanceMotion(stepped, s, k / 30.0, false);
        MotionState jumped = zero;
        advanceMotion(jumped, s, k / 30.0, false);
        ASSERT_EQ(jumped.slideOffset, stepped.slideOffset) << k;
        ASSERT_EQ(jumped.popPhase, stepped.popPhase) << k;
        ASSERT_EQ(jumped.spinAngle, stepped.spinAngle) << k;
    }
}

TEST(Motion, PopSweepsFromOneSlotBeforeTheStartToOnePastTheEnd) {
    struct Case {
        int mode;
        double phase;
        double progress;
    };
    const Case cases[] = {
        {kStartToEnd, 0.0, 0.0},  {kStartToEnd, 0.25, 0.25}, {kStartToEnd, 1.25, 0.25},
        {kEndToStart, 0.0, 1.0},  {kEndToStart, 0.25, 0.75}, {kEndToStart, 1.75, 0.25},
        {kBounce, 0.5, 0.5},      {kBounce, 1.0, 1.0},       {kBounce, 1.5, 0.5},
    };
    for (const Case& c : cases) {
        MotionState state;
        state.popPhase = c.phase;
        EXPECT_DOUBLE_EQ(popProgress(state, c.mode), c.progress) << c.mode << " at " << c.phase;
    }
    // "Bounce" at 0.5 sweeps per second: start to end in 2 s and back in another 2 s.
    TileSettings s;
    s.popFrom = kBounce;
    s.popSpeed = 0.5;
    EXPECT_NEAR(popPosition(run(s, 0.0), s), -1.0, 1e-9);
    EXPECT_NEAR(popPosition(run(s, 2.0), s), 13.0, 1e-9);
    EXPECT_NEAR(popPosition(run(s, 3.0), s), 6.0, 1e-9);
    const double back = popPosition(run(s, 4.0), s);
    EXPECT_TRUE(std::fabs(back + 1.0) < 1e-6 || std::fabs(back - 13.0) < 1e-6) << back;
}

TEST(Motion, PatternAndStartFrom) {
    struct Case {
        int pattern;
        int startFrom;
        int length;
        int offset;
    };
    // A, B, C, D, AB, ABC, ABCD = 0..6; sources A..D = 0..3.
    const Case cases[] = {{6, 2, 4, 2}, {4, 2, 2, 0}, {5, 2, 3, 2}, {5, 0, 3, 0}, {1, 1, 1, 0}, {0, 3, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(patternLength(c.pattern), c.length) << c.pattern;
        EXPECT_EQ(startOffset(c.pattern, c.startFrom), c.offset) << c.pattern << "/" << c.startFrom;
    }
    EXPECT_EQ(patternSources(5), (std::array<int, 4>{0, 1, 2, 0}));
    EXPECT_EQ(tileCount(12.5), 13);
    EXPECT_EQ(rowCount(2.5), 3);
}

TEST(Motion, ReachCoversTheLargestTileAndIsCapped) {
    struct Case {
        const char* what;
        void (*apply)(TileSettings&);
        Four reach;
    };
    const Case cases[] = {
        {"defaults", [](TileSettings&) {}, {0, 0, 0, 0}},
        {"pop", [](TileSettings& s) { s.pop = true; }, {0, 0, 1, 1}},
        {"pop and spin", [](TileSettings& s) { s.pop = true; s.spin = 10; }, {1, 0, 1, 1}},
        {"rotated source", [](TileSettings& s) { s.sources[2].rotate = 90; }, {1, 0, 1, 0}},
        {"capped",
         [](TileSettings& s) {
             s.sources[1].size = 4;
             s.scaleX = 6;
             s.scale = 6;
             s.gap = 0;
             s.pop = true;
         },
         {6, 3, 6, 3}},
        {"shifted", [](TileSettings& s) { s.sources[0].shiftX = -2; }, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        TileSettings s;
        c.apply(s);
        EXPECT_EQ(steps(reach(s)), c.reach) << c.what;
    }
}

TEST(Motion, UniformsCarryTheTable) {
    TileSettings s;
    s.pattern = 5;
    s.startFrom = 2;
    s.rows = 3;
    s.alternate = true;
    s.sources[1] = {2.0, 90.0, 0.5, -0.5};
    s.useVideo = 2;  // "As B"
    s.straightAlpha = true;
    MotionState state;
    state.spinAngle = 1.0;
    const std::array<SlotInfo, 4> slots = {SlotInfo{true, 2.0f}, SlotInfo{}, SlotInfo{}, SlotInfo{}};
    const VideoInfo video{true, 640, 360, 1024, 512};
    const TileUniforms u = tileUniforms(state, s, slots, video);

    EXPECT_EQ(values(u, {"patternSource[0]", "patternSource[1]", "patternSource[2]", "patternSource[3]"}),
              (Floats{0, 1, 2, 0}));
    EXPECT_EQ(values(u, {"tileCount", "gap", "patternLength", "startOffset"}), (Floats{12, 0.3f, 3, 2}));
    EXPECT_EQ(values(u, {"rowCount", "rowGap", "alternate", "removeBlack"}), (Floats{3, 1.2f, 1, 0}));
    EXPECT_EQ(u.value("spinAngle"), 1.0f);
    EXPECT_EQ(values(u, kPlace, 1), (Floats{2.0f, 90.0f * 3.1415927f / 180.0f, 0.5f, -0.5f}));
    EXPECT_EQ(values(u, kPicture, 0), (Floats{1, 2, 0}));
    EXPECT_EQ(values(u, kPicture, 1), (Floats{1, 640.0f / 360.0f, 1}));  // B shows the video with its aspect
    EXPECT_EQ(values(u, kPicture, 2), (Floats{0, 1, 0}));
    EXPECT_EQ(values(u, {"straightAlpha", "videoExtent.x", "videoExtent.y", "fitDirection"}),
              (Floats{1, 0.625f, 360.0f / 512.0f, 0}));  // "Fit Direction" only turns slices

    s.useVideo = 5;  // "All Tiles"
    s.eachSlice = true;
    const TileUniforms all = tileUniforms(state, s, slots, VideoInfo{true, 100, 0, 0, 0});
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(all.value("fromVideo", i), 1.0f);
    EXPECT_EQ(all.value("aspect", 3), 1.0f);  // a zero height counts as aspect 1
    EXPECT_EQ(values(all, {"straightAlpha", "videoExtent.x", "videoExtent.y", "fitDirection"}), (Floats{1, 1, 1, 1}));
    // Without input nothing comes from video, and a source without a picture shows the badge.
    const TileUniforms none = tileUniforms(state, s, slots, VideoInfo{});
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(none.value("fromVideo", i), 0.0f);
    EXPECT_EQ(values(none, kPicture, 3), (Floats{0, 1, 0}));
}

// Hosts and saved compositions can hand any float: the offsets keep their ranges and the
// program's loop bounds stay small whatever arrives.
TEST(Motion, HostileValuesKeepEverythingBounded) {
    constexpr double kHuge = 3.0e38;
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        void (*apply)(TileSettings&);
    };
    const Case cases[] = {
        {"negative speed", [](TileSettings& s) { s.speed = -100; }},
        {"huge speed", [](TileSettings& s) { s.speed = kHuge; }},
        {"huge negative speed", [](TileSettings& s) { s.speed = -kHuge; }},
        {"negative pop speed", [](TileSettings& s) { s.popSpeed = -0.7; s.pop = true; s.popFrom = kBounce; }},
        {"huge pop speed", [](TileSettings& s) { s.popSpeed = kHuge; s.pop = true; }},
        {"huge spin", [](TileSettings& s) { s.spin = kHuge; }},
        {"huge negative spin", [](TileSettings& s) { s.spin = -kHuge; }},
        {"huge counts", [](TileSettings& s) { s.tiles = kHuge; s.rows = kHuge; s.phase = kHuge; }},
        {"negative counts", [](TileSettings& s) { s.tiles = -kHuge; s.rows = -5; s.phase = -kHuge; }},
        {"nan counts", [](TileSettings& s) { s.tiles = nan; s.rows = nan; }},
        {"gap of minus one", [](TileSettings& s) { s.gap = -1; s.scale = 0; s.pop = true; }},
        {"huge sizes", [](TileSettings& s) { s.scale = kHuge; s.scaleX = -kHuge; s.popScale = kHuge; s.pop = true; s.sources[3].size = kHuge; }},
        {"negative sizes", [](TileSettings& s) { s.scale = -1; s.rowGap = -kHuge; s.sources[0].size = -4; s.sources[0].shiftX = kHuge; }},
        {"options out of range", [](TileSettings& s) { s.direction = 99; s.popFrom = -3; s.pattern = 1000; s.startFrom = -1; }},
    };
    for (const Case& c : cases) {
        TileSettings s;
        c.apply(s);
        MotionState state;
        for (int i = 0; i < 500; ++i) {
            step(state, s, i % 3 == 0 ? 0.1 : kFrame);
            ASSERT_GE(state.slideOffset, 0.0) << c.what;
            ASSERT_LT(state.slideOffset, 12.0) << c.what;
            ASSERT_GE(state.popPhase, 0.0) << c.what;
            ASSERT_LT(state.popPhase, 2.0) << c.what;
            ASSERT_GT(state.spinAngle, -2.0 * kPi) << c.what;
            ASSERT_LT(state.spinAngle, 2.0 * kPi) << c.what;
        }
        const TileUniforms u = tileUniforms(state, s, {}, VideoInfo{});
        EXPECT_GE(u.value("tileCount"), 1.0f) << c.what;
        EXPECT_LE(u.value("tileCount"), 64.0f) << c.what;
        EXPECT_GE(u.value("rowCount"), 1.0f) << c.what;
        EXPECT_LE(u.value("rowCount"), 24.0f) << c.what;
        EXPECT_TRUE(u.value("direction") >= 0.0f && u.value("direction") <= 3.0f) << c.what;
        EXPECT_LT(std::fabs(u.value("moveOffset")), 12.0f) << c.what;
        EXPECT_TRUE(std::isfinite(u.value("popPosition"))) << c.what;
        const float length = u.value("patternLength"), start = u.value("startOffset");
        EXPECT_TRUE(length >= 1.0f && length <= 4.0f && start >= 0.0f && start < length) << c.what;
        const Floats reaches = values(u, {"tileExtent", "rowExtent", "popTileExtent", "popRowExtent"});
        for (size_t k = 0; k < 4; ++k) {
            const float cap = k % 2 == 0 ? 6.0f : 3.0f;
            EXPECT_TRUE(reaches[k] >= 0.0f && reaches[k] <= cap) << c.what << " reach " << k << " = " << reaches[k];
        }
    }
}

}  // namespace
