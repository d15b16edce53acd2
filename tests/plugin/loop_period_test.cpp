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
        const std::vector<Period> got = loopPeriods(c.s, none, false);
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
    const double slide = loopPeriods(s, {}, false)[0].seconds;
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
        const std::vector<Period> got = loopPeriods(s, gifs, c.video);
        ASSERT_EQ(got.size(), c.counted.size()) << c.what << ": " << listed(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].setting, c.counted[i]) << c.what;
    }
}

TEST(LoopPeriod, ShortestLoopOnTheFrameGrid) {
    const auto motion = [](const char* setting, double seconds) { return Period{setting, seconds, seconds * 1e-4}; };
    const auto gif = [](const char* setting, double seconds) { return Period{setting, seconds, 1e-6}; };
    struct Case {
        const char* what;
        std::vector<Period> periods;
        double fps;
        uint32_t frames;  // 0: none within 60 s
    };
    const Case cases[] = {
        {"still: one frame", {}, 30, 1},
        {"defaults' slide at 60 fps", {motion("Speed", 8.0 / 3.0)}, 60, 160},
        {"defaults' slide at 25 fps: 8 s", {motion("Speed", 8.0 / 3.0)}, 25, 200},
        {"slide 2 s, Bounce 4 s", {motion("Speed", 2.0), motion("Pop Speed", 4.0)}, 30, 120},
        {"Pop Speed 0.35 as a float: 20 s", {motion("Pop Speed", 1.0 / 0.35f)}, 30, 600},
        {"GIF 440 ms at 50 fps", {gif("Image A", 0.44)}, 50, 22},
        {"GIF 440 ms at 30 fps: 2.2 s", {gif("Image A", 0.44)}, 30, 66},
        {"GIF 0.7 s and slide 4 s: 28 s", {motion("Speed", 4.0), gif("Image A", 0.7)}, 10, 280},
        {"a 1 s period at 29.97 fps: 100 s", {motion("Speed", 1.0)}, 29.97, 0},
        {"Spin 7: a turn in 51.43 s, 1543 frames miss it by a 10000th", {motion("Spin", 360.0 / 7.0)}, 30, 1543},
        {"Spin 11: a turn in 32.73 s, 982 frames miss it by 2 10000ths", {motion("Spin", 360.0 / 11.0)}, 30, 0},
        {"slide 8 s and Bounce 9 s: 72 s", {motion("Speed", 8.0), motion("Pop Speed", 9.0)}, 30, 0},
    };
    for (const Case& c : cases) {
        const LoopLength loop = shortestLoop(c.periods, c.fps);
        EXPECT_EQ(loop.frames, c.frames) << c.what;
        EXPECT_EQ(c.frames != 0 && closesLoop(c.periods, loop.seconds), c.frames != 0) << c.what;
    }
}

TEST(LoopPeriod, NoLoopWithinTheBoundNamesTheSettingToChange) {
    TileSettings s = settings(50, 12, 6);  // 2.667 s
    s.spin = 11.0f;                         // 32.7 s, no whole number of frames
    std::vector<Period> periods = loopPeriods(s, {}, false);
    ASSERT_EQ(shortestLoop(periods, 30).frames, 0u);
    std::vector<Period> blame = periodsToChange(periods, 30);
    ASSERT_EQ(blame.size(), 1u);
    EXPECT_EQ(blame[0].setting, "Spin");

    // Each closes alone (8 s, 9 s), only not together within 60 s: both are named.
    s = settings(100, 12, 6);
    s.speed = 100.0f / 6.0f;  // 4 slots in 8 s
    s.spin = 40.0f;           // 9 s a turn
    periods = loopPeriods(s, {}, false);
    ASSERT_EQ(shortestLoop(periods, 30).frames, 0u);
    blame = periodsToChange(periods, 30);
    ASSERT_EQ(blame.size(), 2u);
    EXPECT_EQ(blame[0].setting, "Speed");
    EXPECT_EQ(blame[1].setting, "Spin");
    // A longer bound finds their 72 s.
    EXPECT_EQ(shortestLoop(periods, 30, 100).frames, 72u * 30u);
}

}  // namespace
