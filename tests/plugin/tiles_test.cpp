// Tiles on screen, through plugMain of the built modules: pixel probes at positions computed
// from the layout (slot centres, tile edges, row lines), not golden pictures.
//
// At 1920 x 1080 with 12 tiles and "Gap" 0.3 a slot is 160 px and a tile 160 / 1.3 = 123.08 px,
// so slot k's centre is at x = 160 k + 80 and its tile's edges 61.5 px either side.
#include "host/support/console.h"
#include "host/cli/tool.h"
#include "tests/assets/image_files.h"
#include "tests/plugin/harness.h"
#include "tests/plugin/setup_folder.h"
#include "tests/slices/setup_xml.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>


using namespace tmztest;

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kMid = kH / 2;
constexpr Pixel kClear = {0, 0, 0, 0};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kYellow = {255, 255, 0, 255};
constexpr Pixel kGrey = {128, 128, 128, 255};
constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kOrange = {255, 128, 0, 255};
constexpr Pixel kCyan = {0, 255, 255, 255};

int slotX(int k) { return 160 * k + 80; }

bool closeTo(const Pixel& got, const Pixel& want, int tolerance = 3) {
    for (size_t c = 0; c < 4; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance) return false;
    return true;
}

std::string show(const Pixel& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// Pictures and a Documents folder with one advanced output setup, made once for the program.
// The module's slice watcher reads the folder named by TMZ_DOCUMENTS.
//
// The setup (composition 1920 x 1080, y downward): "Wide" is the top-left 960 x 270,
// "Tall" the right 480 x 1080.
struct Files {
    SetupFolder folder{"tmz-tiles",
                       {"Screen 1", {slice("Wide", box(0, 0, 960, 270)), slice("Tall", box(1440, 0, 1920, 1080))}},
                       kW, kH};
    std::string red, green, blue, wide, black, grey, gif;

    Files() {
        EXPECT_TRUE(folder.documentsSet());
        const auto file = [&](const char* name, const std::vector<uint8_t>& bytes) { return folder.file(name, bytes); };
        red = file("red.tga", solidTga(32, 32, kRed));
        green = file("green.tga", solidTga(32, 32, kGreen));
        blue = file("blue.tga", solidTga(32, 32, kBlue));
        wide = file("wide.tga", solidTga(64, 32, kYellow));  // aspect 2
        black = file("black.tga", solidTga(32, 32, kBlack));
        grey = file("grey.tga", solidTga(32, 32, kGrey));
        // Red for half a second, then blue for half a second.
        gif = file("anim.gif", makeGif(16, 16, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}},
                                       {gifRect(0, 0, 16, 16, 1, 50), gifRect(0, 0, 16, 16, 2, 50)}));
    }
};

const Files& files() {
    static Files made;
    return made;
}

// The effect's input: a 2:1 picture, orange left and cyan right, in a host texture padded with
// magenta that must never show.
Pixel halves(int x, int, bool padding) {
    if (padding) return {255, 0, 255, 255};
    return x < 4 ? kOrange : kCyan;
}
Pixel halfWhite(int, int, bool) { return {255, 255, 255, 128}; }

// One instance drawing into a target the size of the output, still ("Speed" 0) and running
// right, so that slot k's centre stays at slotX(k).
class Rig {
public:
    Rig(const tmzhost::Module& module, bool effect, Pixel (*input)(int, int, bool) = halves, int w = kW, int h = kH)
        : target_(w, h), input_(8, 4, 16, 8, input), inst_(module, uint32_t(w), uint32_t(h)),
          inputs_{&input_.record}, frame_{effect ? 1u : 0u, inputs_, target_.fbo} {
        files();
        EXPECT_TRUE(inst_.ok());
        set("Speed", 0);
        set("Direction", 1);  // Right
    }

    void set(const char* name, float value) { EXPECT_EQ(inst_.set(name, value), 0u) << name; }
    void setText(const char* name, const std::string& text) { EXPECT_EQ(inst_.setText(name, text.c_str()), 0u) << name; }
    // Pattern "AB", A and B these pictures.
    void showAB(const std::string& a, const std::string& b) {
        setText("Image A", a);
        setText("Image B", b);
        set("Pattern", 4);
    }
    void fire(const char* name) {
        set(name, 1);
        set(name, 0);
    }

    void render() { ASSERT_EQ(inst_.process(frame_), 0u); }
    Pixel at(int x, int y) const { return target_.pixel(x, y); }

    // Image loads and slice scans finish on the worker: render until the probe shows `want`
    // (at most a few seconds), then once more so every probe sees the same frame.
    bool waitFor(int x, int y, const Pixel& want, int tolerance = 3) {
        // Bounded by frames and by time, so a broken picture fails the test instead of stalling it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < 500 && std::chrono::steady_clock::now() < until; ++i) {
            render();
            if (closeTo(at(x, y), want, tolerance)) {
                render();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "(" << x << ", " << y << ") never showed " << show(want) << ", last " << show(at(x, y));
        return false;
    }

    void expect(int x, int y, const Pixel& want, const std::string& what, int tolerance = 3) const {
        const Pixel got = at(x, y);
        EXPECT_TRUE(closeTo(got, want, tolerance)) << what << " at (" << x << ", " << y << "): " << show(got) << ", want " << show(want);
    }

private:
    Target target_;
    InputTexture input_;
    Instance inst_;
    ffgl::TextureStruct* inputs_[1];
    ffgl::ProcessOpenGLStruct frame_;
};

using Tiles = BothModules;

TEST_F(Tiles, SlotsRowsAndLinePositionFollowTheLayout) {
    for (const Build& build : builds()) {
        SCOPED_TRACE(build.label);
        Rig rig(build.effect ? *fx : *src, build.effect);
        rig.set("Pattern", 0);  // A only
        rig.setText("Image A", files().red);
        ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));

        // A square picture's tile is 123.08 px, centred in its 160 px slot.
        for (int k : {0, 5, 11}) {
            rig.expect(slotX(k), kMid, kRed, "slot centre");
            rig.expect(slotX(k) - 60, kMid, kRed, "just inside the left edge");
            rig.expect(slotX(k) + 60, kMid, kRed, "just inside the right edge");
            rig.expect(slotX(k) + 63, kMid, kClear, "just past the right edge");
            rig.expect(slotX(k), kMid + 60, kRed, "just inside the top edge");
            rig.expect(slotX(k), kMid - 63, kClear, "just below the bottom edge");
        }
        rig.expect(slotX(2) + 80, kMid, kClear, "between two tiles");

        // Three rows 1.2 slots apart: centre lines at 348, 540 and 732.
        rig.set("Rows", 3);
        rig.render();
        for (int y : {348, 540, 732}) rig.expect(slotX(3), y, kRed, "row centre line");
        for (int y : {444, 636, 348 - 63, 732 + 63}) rig.expect(slotX(3), y, kClear, "between or beyond the rows");

        // "Line Pos" 0.5 puts the line's centre three quarters up.
        rig.set("Rows", 1);
        rig.set("Line Pos", 0.5f);
        rig.render();
        rig.expect(slotX(4), 810, kRed, "line moved up");
        rig.expect(slotX(4), kMid, kClear, "old line");
    }
}

TEST_F(Tiles, AspectSizeRotationAndShiftOfOneSource) {
    Rig rig(*src, false);
    rig.set("Pattern", 0);
    rig.setText("Image A", files().wide);
    ASSERT_TRUE(rig.waitFor(slotX(1), kMid, kYellow));
    const int x = slotX(1);

    struct Case {
        const char* what;
        const char* name;
        float value;
        std::vector<std::pair<std::array<int, 2>, Pixel>> probes;  // offsets from the slot centre
    };
    const Case cases[] = {
        // "Lock Aspect": a 2:1 picture is a 123 x 61.5 band across the middle of its box.
        {"locked aspect", "Lock Aspect", 1, {{{0, 25}, kYellow}, {{0, -25}, kYellow}, {{0, 40}, kClear}, {{55, 0}, kYellow}}},
        {"stretched", "Lock Aspect", 0, {{{0, 40}, kYellow}, {{0, -55}, kYellow}, {{0, 64}, kClear}}},
        {"half size", "A Size", 0.5f, {{{0, 0}, kYellow}, {{25, 0}, kYellow}, {{40, 0}, kClear}}},
        // Turned a quarter: the band stands upright.
        {"rotated", "A Rotate", 90, {{{0, 45}, kYellow}, {{0, -45}, kYellow}, {{45, 0}, kClear}}},
        // Shifted up by one tile size (123 px).
        {"shifted", "A Shift Y", 1, {{{0, 123}, kYellow}, {{0, 0}, kClear}, {{40, 123}, kYellow}}},
    };
    for (const Case& c : cases) {
        rig.set(c.name, c.value);
        rig.render();
        for (const auto& [offset, want] : c.probes)
            rig.expect(x + offset[0], kMid + offset[1], want, c.what);
        // Back to the defaults for the next case.
        rig.set("Lock Aspect", 1);
        rig.set("A Size", 1);
        rig.set("A Rotate", 0);
        rig.set("A Shift Y", 0);
    }

    // Turned an eighth, the picture's corners reach 65 px across the line, where the other
    // sources' tiles (squares, halved by "Scale Y") reach only 32 px: nothing may cut them off.
    rig.set("Scale Y", 0.5f);
    rig.set("A Rotate", 45);
    rig.render();
    rig.expect(x + 20, kMid + 60, kYellow, "turned corner");
    rig.expect(x - 20, kMid - 60, kYellow, "opposite turned corner");
    rig.expect(x - 20, kMid + 60, kClear, "beside the turned corner");
}

// A small tile's border fades over one pixel wherever the tile stands: moved a fiftieth of a
// pixel a frame across a pixel, its edge takes that pixel's alpha down the whole ramp, with no
// step on the way. At 160 x 40 with 8 tiles a slot is 20 px and a tile 15.38 px; "Phase" p moves
// the line 8 p slots, so slot 0's right edge stands at x = (0.5 + 8 p) 20 + 7.69.
TEST_F(Tiles, SmallTilesFadeTheirWholeEdge) {
    constexpr int kWidth = 160, kHeight = 40, kProbe = 20;
    constexpr double kSlot = 20.0, kTile = kSlot / 1.3, kCentre = kProbe + 0.5;
    Rig rig(*src, false, halves, kWidth, kHeight);
    rig.set("Tiles", 8);
    rig.set("Pattern", 0);
    rig.setText("Image A", files().red);
    ASSERT_TRUE(rig.waitFor(10, kHeight / 2, kRed));
    double worst = 0.0, worstAt = 0.0;
    int last = -1, largestStep = 0;
    for (int k = -40; k <= 40; ++k) {
        const double edge = kCentre + 0.02 * k;
        rig.set("Phase", static_cast<float>(((edge - kTile / 2) / kSlot - 0.5) / 8.0));
        rig.render();
        const int alpha = rig.at(kProbe, kHeight / 2)[3];
        // Half coverage with the edge on the pixel's centre, none half a pixel short of it.
        const double want = 255.0 * std::clamp(edge - kCentre + 0.5, 0.0, 1.0);
        if (std::abs(alpha - want) > worst) {
            worst = std::abs(alpha - want);
            worstAt = edge - kCentre;
        }
        if (last >= 0) largestStep = std::max(largestStep, std::abs(alpha - last));
        last = alpha;
    }
    EXPECT_LE(worst, 6.0) << "the alpha furthest off the ramp, with the edge " << worstAt << " px from the centre";
    EXPECT_LE(largestStep, 10) << "a jump in the edge pixel's alpha";
}

TEST_F(Tiles, PatternStartFromAndPlaceholderBadges) {
    Rig rig(*src, false);
    rig.setText("Image A", files().red);
    rig.setText("Image B", files().green);
    rig.setText("Image C", files().blue);
    rig.set("Pattern", 5);  // ABC
    ASSERT_TRUE(rig.waitFor(slotX(2), kMid, kBlue));
    ASSERT_TRUE(rig.waitFor(slotX(1), kMid, kGreen));
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));
    const Pixel abc[3] = {kRed, kGreen, kBlue};
    for (int k = 0; k < 12; ++k) rig.expect(slotX(k), kMid, abc[k % 3], "ABC repeats");

    // ABCD from C: C, D, A, B, ... and D has no picture: its badge (a violet diamond with a
    // white square mark) sits beside the loaded pictures.
    rig.set("Pattern", 6);
    rig.set("Start From", 2);
    rig.render();
    rig.expect(slotX(0), kMid, kBlue, "C first");
    rig.expect(slotX(1), kMid, {255, 255, 255, 255}, "D's badge mark");
    rig.expect(slotX(1) + 27, kMid, {158, 97, 255, 255}, "D's badge", 4);
    rig.expect(slotX(1) + 60, kMid, kClear, "outside D's diamond");
    rig.expect(slotX(2), kMid, kRed, "A after D");

    // "AB" has no C: "Start From" changes nothing.
    rig.set("Pattern", 4);
    rig.render();
    rig.expect(slotX(0), kMid, kRed, "AB from C starts with A");
    rig.expect(slotX(1), kMid, kGreen, "AB from C");
}

TEST_F(Tiles, PoppedTileIsLargerAndLiesOverItsNeighbours) {
    Rig rig(*src, false);
    rig.showAB(files().red, files().green);  // slot -1 is B, slot 0 is A
    // Half a slot back: slot -1's centre sits on the magnifier, which rests one slot before the
    // line start ("Pop Speed" 0).
    rig.set("Phase", -0.5f / 12.0f);
    rig.set("Pop Speed", 0);
    rig.set("Pop Scale", 6);
    ASSERT_TRUE(rig.waitFor(30, kMid, kRed));
    ASSERT_TRUE(rig.waitFor(105, kMid, kGreen));  // slot 1's tile: 98.5 .. 221.5
    rig.expect(30, kMid + 150, kClear, "above slot 0's tile");

    rig.set("Pop", 1);
    rig.render();
    // Slot -1's tile, six times larger (738 px), now covers slot 0's tile and the space above it.
    rig.expect(30, kMid, kGreen, "popped tile over slot 0");
    rig.expect(30, kMid + 150, kGreen, "popped tile is larger");
    rig.expect(100, kMid - 300, kGreen, "popped tile is larger");
    rig.expect(480, kMid, kGreen, "far tiles keep their size");  // slot 3, centred at 480
    rig.expect(480, kMid + 70, kClear, "far tiles keep their size");
}

// Where tiles overlap, the one visited later lies on top: further along the line within a row,
// the higher row across rows.
TEST_F(Tiles, OverlappingTilesStackInLoopOrder) {
    Rig rig(*src, false);
    rig.showAB(files().red, files().green);
    rig.set("Scale", 2);    // 246 px tiles in 160 px slots: neighbours overlap by 86 px
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));
    ASSERT_TRUE(rig.waitFor(slotX(1), kMid, kGreen));
    rig.expect(160, kMid, kGreen, "slot 1 over slot 0");
    rig.expect(320, kMid, kRed, "slot 2 over slot 1");

    // Two rows 32 px apart, each tile covering both; with "Alternate" and half a slot of offset
    // row 0's slot k is centred at 160 (k + 1), row 1's at 160 k, so at x = 320 row 0 shows
    // slot 1 (B) and row 1 slot 2 (A), at x = 480 the other way round.
    rig.set("Scale", 1);
    rig.set("Rows", 2);
    rig.set("Row Gap", 0.2f);
    rig.set("Alternate", 1);
    rig.set("Phase", 0.5f / 12.0f);
    rig.render();
    rig.expect(320, kMid, kRed, "row 1 over row 0");
    rig.expect(480, kMid, kGreen, "row 1 over row 0");
    rig.expect(320, kMid - 55, kGreen, "row 0 alone below");
}

TEST_F(Tiles, EffectBackgroundUnderTheTiles) {
    Rig rig(*fx, true);
    rig.set("Pattern", 0);
    rig.setText("Image A", files().red);
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));
    struct Case {
        float background;
        Pixel between;
    };
    // The input is orange on its left half: so is the output's left half behind the tiles.
    for (const Case& c : {Case{0, kOrange}, Case{1, kClear}, Case{2, kBlack}}) {
        rig.set("Background", c.background);
        rig.render();
        rig.expect(slotX(0), kMid + 200, c.between, "between the rows");
        rig.expect(slotX(0) + 80, kMid, c.between, "between two tiles");
        rig.expect(slotX(0), kMid, kRed, "tile over the background");
    }
}

TEST_F(Tiles, EffectVideoAsTileSource) {
    Rig rig(*fx, true);
    rig.set("Pattern", 4);  // AB
    rig.setText("Image A", files().red);
    rig.set("Use Video", 2);  // As B
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));
    // B tiles show the 2:1 input as a 123 x 61.5 band: orange left, cyan right, no padding.
    for (int k : {1, 3}) {
        rig.expect(slotX(k) - 30, kMid, kOrange, "video's left half");
        rig.expect(slotX(k) + 30, kMid, kCyan, "video's right half");
        rig.expect(slotX(k) + 55, kMid + 20, kCyan, "video's right edge without padding");
        rig.expect(slotX(k), kMid + 45, kClear, "above the band");
    }
    rig.expect(slotX(2), kMid, kRed, "A keeps its picture");

    rig.set("Use Video", 5);  // All Tiles
    rig.render();
    for (int k : {0, 1, 2}) rig.expect(slotX(k) - 30, kMid, kOrange, "every tile shows the video");
}

TEST_F(Tiles, EffectStraightAlphaVideo) {
    Rig rig(*fx, true, halfWhite);
    rig.set("Use Video", 5);
    rig.render();
    rig.expect(slotX(0), kMid, {255, 255, 255, 128}, "premultiplied as it comes");
    rig.set("Straight Alpha", 1);
    rig.render();
    rig.expect(slotX(0), kMid, {128, 128, 128, 128}, "straight alpha premultiplied");
}

TEST_F(Tiles, RemoveBlackFadesDarkPartsOnly) {
    Rig rig(*src, false);
    rig.showAB(files().black, files().grey);
    ASSERT_TRUE(rig.waitFor(slotX(1), kMid, kGrey));
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kBlack));
    rig.set("Remove Black", 1);
    rig.render();
    rig.expect(slotX(0), kMid, kClear, "black fades out");
    rig.expect(slotX(1), kMid, kGrey, "luma 0.5 stays");
}

TEST_F(Tiles, EachSliceDrawsInsideTheSlicesInTheirOwnFrames) {
    Rig rig(*src, false);
    rig.set("Pattern", 0);
    rig.set("Tiles", 4);
    rig.setText("Image A", files().red);
    ASSERT_TRUE(rig.waitFor(1200, kMid, kRed));  // Full Output: 480 px slots, centres 240, 720, 1200, 1680

    // "Wide" (top-left 960 x 270): 240 px slots, tiles 184.6 px, centre line 135 px below the top.
    // "Tall" (480 x 1080) runs downward: 270 px slots from its top, tiles 207.7 px across.
    rig.set("Area", 1);
    ASSERT_TRUE(rig.waitFor(120, kH - 135, kRed));
    rig.expect(360, kH - 135, kRed, "Wide, slot 1");
    rig.expect(120 + 100, kH - 135, kClear, "Wide, between tiles");
    rig.expect(1200, kMid, kClear, "outside every slice");
    rig.expect(240, kMid, kClear, "outside every slice");
    rig.expect(1680, kH - 135, kRed, "Tall, slot 0");
    rig.expect(1680, kH - 405, kRed, "Tall, slot 1");
    rig.expect(1680, kH - 270, kClear, "Tall, between tiles");
    rig.expect(1680 + 120, kH - 135, kClear, "Tall, beside the tile");

    // Without "Fit Direction" the tall slice runs across: 120 px slots on its middle line.
    rig.set("Fit Direction", 0);
    rig.render();
    rig.expect(1440 + 60, kMid, kRed, "Tall, across, slot 0");
    rig.expect(1680, kH - 135, kClear, "Tall, across, nothing at the top");

    // "Slices" picks one slice by name.
    rig.set("Fit Direction", 1);
    rig.setText("Slices", "Wide");
    rig.render();
    rig.expect(120, kH - 135, kRed, "Wide chosen");
    rig.expect(1680, kH - 135, kClear, "Tall left out");
}

TEST_F(Tiles, AnimatedGifPlaysAndRestarts) {
    Rig rig(*src, false);
    rig.set("Pattern", 0);
    rig.setText("Image A", files().gif);
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kRed));
    ASSERT_TRUE(rig.waitFor(slotX(0), kMid, kBlue));  // after half a second
    rig.fire("Restart GIFs");
    rig.render();
    rig.expect(slotX(0), kMid, kRed, "first frame again");
}

}  // namespace
