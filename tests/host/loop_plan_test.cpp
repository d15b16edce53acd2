// Planning an export's loop on the host: the GIF frame times read from the file's blocks against
// the module's own decoder, the frames the module keeps, the settings read from the module's
// listing, and what `render --seconds` says.
#include "assets/image.h"
#include "host/cli/args.h"
#include "host/encode/outputs.h"
#include "host/plan/gif_timing.h"
#include "host/plan/loop_plan.h"
#include "host/encode/writer_gif.h"
#include "host/cli/tool.h"
#include "tests/assets/image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <filesystem>
#include <sstream>

namespace tmzhost {
namespace {

namespace fs = std::filesystem;
using tmztest::gifRect;
using tmztest::makeGif;

const std::vector<tmztest::Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

std::vector<uint8_t> threeFrames(int a, int b, int c) {
    return makeGif(8, 8, kPalette, {gifRect(0, 0, 8, 8, 1, a), gifRect(0, 0, 8, 8, 2, b), gifRect(2, 2, 4, 4, 3, c)});
}

// The frames and times the module plays: its decoder's delays when it decodes an animation.
std::vector<int32_t> moduleDelays(const std::vector<uint8_t>& bytes) {
    const auto image = tmz::decodeImage(bytes.data(), bytes.size(), "memory", tmz::kImageMaxSide,
                                        tmz::kImageFrameBudget, uint64_t(1) << 30);
    if (!image->ok || image->frames.size() < 2) return {};
    return image->delaysMs;
}

std::vector<int32_t> hostDelays(const std::vector<uint8_t>& bytes) {
    GifTiming gif;
    if (!readGifTiming(bytes.data(), bytes.size(), gif)) return {};
    return playedDelaysMs(gif);
}

std::string show(const std::vector<int32_t>& v) {
    std::string s;
    for (int32_t d : v) s += (s.empty() ? "" : " ") + std::to_string(d);
    return "[" + s + "]";
}

TEST(GifTiming, FramesAndTimesAsTheModulesDecoderHasThem) {
    std::vector<tmztest::GifFrame> noControl = {gifRect(0, 0, 8, 8, 1, 7), gifRect(0, 0, 8, 8, 2),
                                                gifRect(0, 0, 8, 8, 3, 4)};
    noControl[1].control = false;  // keeps the 70 ms before it
    std::vector<tmztest::GifFrame> outside = {gifRect(0, 0, 8, 8, 1, 5), gifRect(6, 6, 8, 8, 2, 6)};
    std::vector<tmztest::GifFrame> noClear = {gifRect(0, 0, 8, 8, 1, 5), gifRect(0, 0, 8, 8, 2, 6)};
    noClear[1].leadingClear = false;
    std::vector<tmztest::GifFrame> bare = {gifRect(0, 0, 8, 8, 1), gifRect(0, 0, 8, 8, 2)};
    bare[0].control = bare[1].control = false;
    // A block the decoder does not know, after the first frame: it shows that frame only (a still).
    std::vector<uint8_t> unknownBlock = makeGif(8, 8, kPalette, {gifRect(0, 0, 8, 8, 1, 5)});
    unknownBlock.back() = 0x99;
    const std::vector<uint8_t> more = makeGif(8, 8, kPalette, {gifRect(0, 0, 8, 8, 2, 5)});
    unknownBlock.insert(unknownBlock.end(), more.begin() + 13 + 768, more.end());
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<int32_t> played;
    } cases[] = {
        {"hundredths to ms", threeFrames(10, 25, 3), {100, 250, 30}},
        {"0 and 1 hundredth play 20 ms", threeFrames(0, 1, 2), {20, 20, 20}},
        {"a frame without a control block keeps the last delay", makeGif(8, 8, kPalette, noControl), {70, 70, 40}},
        {"no control blocks at all", makeGif(8, 8, kPalette, bare), {20, 20}},
        {"a frame partly outside the screen", makeGif(8, 8, kPalette, outside), {50, 60}},
        {"LZW data without a leading clear code", makeGif(8, 8, kPalette, noClear), {50, 60}},
        {"an unknown block ends the frames", unknownBlock, {}},
        {"one frame is a still", makeGif(8, 8, kPalette, {gifRect(0, 0, 8, 8, 1, 50)}), {}},
        {"not a GIF", tmztest::makeTga(2, 2, std::vector<uint8_t>(16, 255)), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(hostDelays(c.file)), show(c.played)) << c.what;
        EXPECT_EQ(show(hostDelays(c.file)), show(moduleDelays(c.file))) << c.what << ": the module's decoder";
    }
}

// Cut anywhere, the host counts the frames the decoder shows.
TEST(GifTiming, AFileCutAnywhereCountsAsTheDecoderCountsIt) {
    const std::vector<uint8_t> file = threeFrames(10, 20, 30);
    for (size_t size = 0; size <= file.size(); ++size) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(size));
        EXPECT_EQ(show(hostDelays(cut)), show(moduleDelays(cut))) << size << " of " << file.size() << " bytes";
    }
}

// Frames past the memory budget are never decoded, so they never play: 192 MiB holds twelve
// 2048 x 2048 frames, and a larger canvas is kept at most 2048 on a side (3000 x 1000 as
// 1500 x 500).
TEST(GifTiming, OnlyTheFramesTheModuleKeepsPlay) {
    const struct {
        int32_t width, height;
        size_t frames, kept;
    } cases[] = {
        {2048, 2048, 20, 12}, {4096, 4096, 20, 12}, {3000, 1000, 100, 67}, {1024, 1024, 60, 48}, {64, 64, 300, 300},
    };
    for (const auto& c : cases) {
        GifTiming gif;
        gif.width = c.width;
        gif.height = c.height;
        gif.fileDelaysMs.assign(c.frames, 40);
        EXPECT_EQ(playedDelaysMs(gif).size(), c.kept) << c.width << " x " << c.height;
    }
}

#if defined(LOGOTRAIN_FX) && defined(LOGOTRAIN)

struct Described {
    std::unique_ptr<Module> module;
    ModuleInfo info;
    explicit Described(const char* path) {
        std::string error;
        module = Module::load(path, error);
        EXPECT_TRUE(module) << error;
        if (module) {
            EXPECT_TRUE(describe(*module, info, error)) << error;
        }
    }
    ~Described() {
        if (module) module->plugMain(ffgl::kDeinitialise, 0u);
    }
    std::vector<ParamValue> values(const std::vector<std::string>& settings) const {
        std::vector<ParamValue> out;
        for (const std::string& s : settings) {
            ParamValue v;
            std::string error;
            EXPECT_TRUE(resolveSetting(info, s, v, error)) << error;
            out.push_back(v);
        }
        return out;
    }
};

// The module's defaults come from its listing; given values override them, the last one counts.
TEST(LoopPlan, SettingsAreTheListingsDefaultsAndTheValuesGiven) {
    Described fx(LOGOTRAIN_FX);
    LoopSettings s = loopSettings(fx.info, {});
    EXPECT_EQ(s.tiles.speed, 50.0);
    EXPECT_EQ(tmz::tileCount(s.tiles.tiles), 12);
    EXPECT_EQ(s.tiles.pattern, 6);  // ABCD
    EXPECT_FALSE(s.tiles.pop);
    EXPECT_EQ(s.tiles.popSpeed, static_cast<double>(0.35f));
    EXPECT_EQ(s.tiles.popFrom, tmz::kStartToEnd);
    EXPECT_TRUE(s.videoInput);
    s = loopSettings(fx.info, fx.values({"Speed=70", "Speed=80", "Pattern=ABC", "Pop=on", "Pop From=Bounce",
                                         "Use Video=As B", "Image C=c.gif", "Tiles=5.5", "B Size=0.35"}));
    EXPECT_EQ(s.tiles.speed, 80.0);
    EXPECT_EQ(s.tiles.pattern, 5);
    EXPECT_TRUE(s.tiles.pop);
    EXPECT_EQ(s.tiles.popFrom, tmz::kBounce);
    EXPECT_EQ(s.tiles.useVideo, 2);
    EXPECT_EQ(s.images[2], "c.gif");
    EXPECT_EQ(tmz::tileCount(s.tiles.tiles), 6);  // halves away from zero, as the module counts
    EXPECT_EQ(s.tiles.sources[1].size, static_cast<double>(0.35f));  // the float the module receives
    Described src(LOGOTRAIN);
    EXPECT_FALSE(loopSettings(src.info, {}).videoInput);
}

struct Said {
    bool ok;
    RenderOptions options;
    std::vector<ParamValue> values;  // as the render sets them
    std::string out, err;
};

// planExport for `render m --out d OPTIONS` with the settings given.
Said plan(const Described& d, const std::vector<std::string>& settings, const std::vector<std::string>& options) {
    Arguments a;
    std::string error;
    std::vector<std::string> args = {"render", "m"};
    if (std::find(options.begin(), options.end(), "--out") == options.end()) args.insert(args.end(), {"--out", "d"});
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_TRUE(parseArguments(args, a, error)) << error;
    std::ostringstream out, err;
    Said said;
    said.options = a.render;
    said.values = d.values(settings);
    said.ok = planExport(d.info, said.values, said.options, outputKind(a.render.out, a.render.codec), out, err);
    said.out = out.str();
    said.err = err.str();
    return said;
}

// What `render --seconds` prints for a table of settings: the loop found, or, when there is
// none, values that loop (the seam test draws every one of them), or that none does; and for
// a length given, nothing when its frame after the last is frame 0, else the lengths that are.
TEST(LoopPlan, WhatRenderSecondsSays) {
    Described src(LOGOTRAIN);
    const struct {
        const char* what;
        std::vector<std::string> settings;
        std::vector<std::string> options;
        bool ok;
        uint32_t frames;
        const char* out;
        const char* err;
    } cases[] = {
        {"auto, the defaults", {}, {"--seconds", "auto", "--fps", "60"}, true, 160,
         "loop: 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, \"Tiles\" 12, \"Pattern\" ABCD)\n", ""},
        {"auto, slide and Bounce",
         {"Tiles=6", "Speed=100", "Pattern=ABC", "Pop=on", "Pop From=Bounce", "Pop Speed=0.5"},
         {"--seconds", "auto", "--fps", "30"}, true, 120,
         "loop: 4 s, 120 frames at 30 fps: slide every 2 s (\"Speed\" 100, \"Tiles\" 6, \"Pattern\" ABC) and Pop every "
         "4 s (\"Pop Speed\" 0.5, \"Pop From\" Bounce)\n",
         ""},
        {"auto, nothing moves", {"Speed=0"}, {"--seconds", "auto", "--fps", "30"}, true, 1,
         "loop: nothing moves, so 1 frame\n", ""},
        // 2665 frames (2.665 s) miss 4 slots by 0.0025: not a loop, however small that is.
        {"auto, 1000 fps", {}, {"--seconds", "auto", "--fps", "1000", "--width", "160", "--height", "90"}, true, 8000,
         "loop: 8 s, 8000 frames at 1000 fps: slide every 2.667 s (\"Speed\" 50, \"Tiles\" 12, \"Pattern\" ABCD)\n", ""},
        // 583 frames miss 24 slots by 0.0008: "Speed" is nudged to a float that closes them.
        {"auto, a near loop nudged", {"Speed=38", "Tiles=13"},
         {"--seconds", "auto", "--fps", "30", "--width", "480", "--height", "270"}, true, 583,
         "loop: 19.433 s, 583 frames at 30 fps: slide every 3.239 s (\"Speed\" 37.999737, \"Tiles\" 13, \"Pattern\" "
         "ABCD)\n",
         "note: no loop within 60 s closes with \"Speed\" 38, so the planner nudged it to 37.999737, which closes this "
         "one byte for byte and moves the tiles at most 0.006 px from where the value given puts them; --set "
         "\"Speed=37.999737\" --frames 583 --fps 30 draws these frames again\n"},
        // No float near "Speed" 36 closes its near loop (1641 frames).
        {"auto, a near loop refused", {"Speed=36", "Tiles=13"},
         {"--seconds", "auto", "--fps", "30", "--width", "480", "--height", "270"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 3.419 s (\"Speed\" "
         "36, \"Tiles\" 13, \"Pattern\" ABCD); change \"Speed\" (32 or 40 would loop)\n"},
        {"auto, 29.97 fps", {}, {"--seconds", "auto", "--fps", "29.97"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 29.97 fps: slide every 2.667 s (\"Speed\" "
         "50, \"Tiles\" 12, \"Pattern\" ABCD); change \"Speed\" (48 or 51 would loop) or give --fps 29 or 30, which "
         "loops them as they are\n"},
        {"auto, no loop within 60 s", {"Speed=0", "Spin=13"}, {"--seconds", "auto", "--fps", "30"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: spin every 27.692 s (\"Spin\" "
         "13); change \"Spin\" (12 or 15 would loop)\n"},
        // Neither closes on its own within 60 s, so no one value mends it: values for both.
        {"auto, two settings off the grid", {"Speed=33.3", "Pop=on", "Pop Speed=0.37"},
         {"--seconds", "auto", "--fps", "30"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 4.004 s (\"Speed\" "
         "33.3, \"Tiles\" 12, \"Pattern\" ABCD) and Pop every 2.703 s (\"Pop Speed\" 0.37, \"Pop From\" Start to End); "
         "change \"Speed\" and \"Pop Speed\" together (\"Speed\" 32 and \"Pop Speed\" 0.38 would loop)\n"},
        {"auto, three settings off the grid", {"Speed=33.3", "Pop=on", "Pop Speed=0.37", "Spin=7"},
         {"--seconds", "auto", "--fps", "30"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 4.004 s (\"Speed\" "
         "33.3, \"Tiles\" 12, \"Pattern\" ABCD), Pop every 2.703 s (\"Pop Speed\" 0.37, \"Pop From\" Start to End) and "
         "spin every 51.429 s (\"Spin\" 7); change \"Speed\", \"Pop Speed\" and \"Spin\" together (\"Speed\" 32, "
         "\"Pop Speed\" 0.38 and \"Spin\" 36 would loop)\n"},
        // No "Speed" loops with this Pop and spin: the two that need changing, and values for both.
        {"auto, a slide off the grid beside Pop and spin", {"Speed=33.3", "Pop=on", "Pop Speed=0.7", "Spin=7"},
         {"--seconds", "auto", "--fps", "30"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 4.004 s (\"Speed\" "
         "33.3, \"Tiles\" 12, \"Pattern\" ABCD), Pop every 1.429 s (\"Pop Speed\" 0.7, \"Pop From\" Start to End) and "
         "spin every 51.429 s (\"Spin\" 7); change \"Speed\" and \"Spin\" together (\"Speed\" 30 and \"Spin\" 9 would "
         "loop)\n"},
        // The value given and the values suggested differ in print.
        {"auto, a value off the steps", {"Speed=40.0005", "Spin=7"}, {"--seconds", "auto", "--fps", "30"}, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 3.333 s (\"Speed\" "
         "40.0005, \"Tiles\" 12, \"Pattern\" ABCD) and spin every 51.429 s (\"Spin\" 7); change \"Speed\" and \"Spin\" "
         "together (\"Speed\" 40 and \"Spin\" 6 would loop)\n"},
        // Beyond its range (the module takes it as it is): values back inside it.
        {"auto, a value beyond its range", {"Speed=413", "Tiles=13", "Spin=7"}, {"--seconds", "auto", "--fps", "30"},
         false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 0.298 s (\"Speed\" "
         "413, \"Tiles\" 13, \"Pattern\" ABCD) and spin every 51.429 s (\"Spin\" 7); change \"Speed\" and \"Spin\" "
         "together (\"Speed\" 400 and \"Spin\" 6 would loop)\n"},
        {"a whole number of loops says nothing", {}, {"--seconds", "8", "--fps", "60"}, true, 480, "", ""},
        // A turn in 360 s: frame 10800 is frame 0, though no loop is looked for beyond 60 s.
        {"a long length that closes says nothing", {"Speed=0", "Spin=1"}, {"--seconds", "360", "--fps", "30"}, true,
         10800, "", ""},
        {"4 s of the defaults", {}, {"--seconds", "4", "--fps", "60"}, true, 240, "",
         "warning: --seconds 4 (240 frames at 60 fps) is not a whole number of loops, so the picture jumps where the "
         "loop closes. These settings repeat every 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, "
         "\"Tiles\" 12, \"Pattern\" ABCD). The nearest lengths that loop are 2.667 s and 5.333 s (--seconds auto picks "
         "the shortest)\n"},
        {"shorter than one loop", {}, {"--seconds", "1", "--fps", "60"}, true, 60, "",
         "warning: --seconds 1 (60 frames at 60 fps) is not a whole number of loops, so the picture jumps where the "
         "loop closes. These settings repeat every 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, "
         "\"Tiles\" 12, \"Pattern\" ABCD). The nearest lengths that loop are 2.667 s (--seconds auto picks the "
         "shortest)\n"},
        {"past the longest loop", {"Speed=0", "Spin=1"}, {"--seconds", "400", "--fps", "30"}, true, 12000, "",
         "warning: --seconds 400 (12000 frames at 30 fps) is not a whole number of loops, so the picture jumps where "
         "the loop closes. The nearest lengths that loop are 360 s (--seconds auto picks the shortest)\n"},
        {"a length given, no loop at all", {"Speed=0", "Spin=13"}, {"--seconds", "4", "--fps", "30"}, true, 120, "",
         "warning: --seconds 4 will show a jump where the loop closes: these settings do not repeat on the frame grid "
         "within 60 s at 30 fps: spin every 27.692 s (\"Spin\" 13); change \"Spin\" (12 or 15 would loop)\n"},
    };
    for (const auto& c : cases) {
        const Said said = plan(src, c.settings, c.options);
        EXPECT_EQ(said.ok, c.ok) << c.what;
        EXPECT_EQ(said.options.frames, c.frames) << c.what;
        EXPECT_EQ(said.out, c.out) << c.what;
        EXPECT_EQ(said.err, c.err) << c.what;
    }
}

// A nudge reaches the module: the value drawn is the one the note prints, and it is the last
// one given for its parameter.
TEST(LoopPlan, TheNudgedValueIsTheOneSet) {
    Described src(LOGOTRAIN);
    const Said said =
        plan(src, {"Speed=38", "Tiles=13"}, {"--seconds", "auto", "--fps", "30", "--width", "480", "--height", "270"});
    ASSERT_TRUE(said.ok);
    ParamValue nudged;
    std::string error;
    ASSERT_TRUE(resolveSetting(src.info, "Speed=37.999737", nudged, error)) << error;
    ASSERT_FALSE(said.values.empty());
    EXPECT_EQ(said.values.back().index, nudged.index);
    EXPECT_EQ(said.values.back().number, nudged.number);
    EXPECT_NE(nudged.number, 38.0f);
    // Planned again with the value printed, as the note says, the same frames loop as they are.
    const Said again = plan(src, {"Speed=37.999737", "Tiles=13"}, {"--seconds", "auto", "--fps", "30"});
    EXPECT_EQ(again.options.frames, 583u);
    EXPECT_EQ(again.err, "");
}

// A GIF's delays are whole hundredths and players slow down those under 2: a GIF plays at most
// 50 fps. Without --fps it takes the highest rate up to 50 at which the loop closes soonest;
// an explicit --fps above 50 is refused, naming that rate.
TEST(LoopPlan, GifRate) {
    Described src(LOGOTRAIN);
    const struct {
        const char* what;
        std::vector<std::string> settings;
        std::vector<std::string> options;
        bool ok;
        double fps;
        uint32_t frames;
        const char* out;
        const char* err;
    } cases[] = {
        // 2.667 s is whole frames at multiples of 3 fps: 48 (50 would need 8 s).
        {"auto: the defaults at 48 fps", {}, {"--out", "a.gif", "--seconds", "auto"}, true, 48, 128,
         "GIF: 48 fps, the highest rate up to 50 at which these settings loop soonest (its delays are whole hundredths "
         "of a second, at least 2)\n"
         "loop: 2.667 s, 128 frames at 48 fps: slide every 2.667 s (\"Speed\" 50, \"Tiles\" 12, \"Pattern\" ABCD)\n",
         ""},
        {"auto: a 0.4 s slide at 50 fps", {"Speed=100", "Tiles=10", "Pattern=A"}, {"--out", "a.gif", "--seconds", "auto"},
         true, 50, 20,
         "GIF: 50 fps, the highest rate up to 50 at which these settings loop soonest (its delays are whole hundredths "
         "of a second, at least 2)\n"
         "loop: 0.4 s, 20 frames at 50 fps: slide every 0.4 s (\"Speed\" 100, \"Tiles\" 10, \"Pattern\" A)\n",
         ""},
        {"a length: the highest rate that closes it", {}, {"--out", "a.gif", "--seconds", "8"}, true, 50, 400,
         "GIF: 50 fps, the highest rate up to 50 at which the length loops (its delays are whole hundredths of a "
         "second, at least 2)\n",
         ""},
        {"frames: 50 fps", {}, {"--out", "a.gif", "--frames", "10"}, true, 50, 10, "", ""},
        {"--fps 50 is kept", {}, {"--out", "a.gif", "--fps", "50", "--seconds", "8"}, true, 50, 400, "", ""},
        {"--fps 60 is refused", {}, {"--out", "a.gif", "--fps", "60", "--frames", "10"}, false, 60, 10, "",
         "error: --fps 60 is too fast for a GIF: its frame delays are whole hundredths of a second and players slow "
         "down delays under 2 hundredths, so a GIF plays at most 50 fps. Give --fps 50 or less, or leave --fps out: "
         "--seconds auto then loops these settings at 48 fps (128 frames, 2.667 s)\n"},
        {"--fps 50.5 is refused", {"Speed=0"}, {"--out", "a.gif", "--fps", "50.5", "--seconds", "auto"}, false, 50.5, 1,
         "",
         "error: --fps 50.5 is too fast for a GIF: its frame delays are whole hundredths of a second and players slow "
         "down delays under 2 hundredths, so a GIF plays at most 50 fps. Give --fps 50 or less, or leave --fps out: "
         "--seconds auto then loops these settings at 50 fps (1 frame, 0.02 s)\n"},
        {"other formats keep 60", {}, {"--out", "a.mp4", "--fps", "60", "--seconds", "auto"}, true, 60, 160,
         "loop: 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, \"Tiles\" 12, \"Pattern\" ABCD)\n", ""},
    };
    for (const auto& c : cases) {
        const Said said = plan(src, c.settings, c.options);
        EXPECT_EQ(said.ok, c.ok) << c.what;
        EXPECT_EQ(said.options.fps, c.fps) << c.what;
        EXPECT_EQ(said.options.frames, c.frames) << c.what;
        EXPECT_EQ(said.out, c.out) << c.what;
        EXPECT_EQ(said.err, c.err) << c.what;
    }
}

// An animation in use counts with its frame times as the module plays them, also when a frame
// step passes several of its frames.
TEST(LoopPlan, AnimatedPicturesInUse) {
    const fs::path dir = fs::temp_directory_path() /
                         ("tmz-loop-plan-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    // 20 + 100 + 300 ms
    const std::string gif = tmztest::writeFile((dir / "uneven.gif").string(), threeFrames(0, 10, 30));
    const std::string fast = tmztest::writeFile((dir / "fast.gif").string(), threeFrames(2, 2, 2));
    Described src(LOGOTRAIN);
    Said said = plan(src, {"Speed=0", "Pattern=AB", "Image B=" + gif}, {"--seconds", "auto", "--fps", "50"});
    EXPECT_TRUE(said.ok);
    EXPECT_EQ(said.options.frames, 21u);
    EXPECT_EQ(said.out, "loop: 0.42 s, 21 frames at 50 fps: animation every 0.42 s (\"Image B\" uneven.gif)\n");
    // Not in the pattern: not counted.
    said = plan(src, {"Speed=0", "Pattern=A", "Image B=" + gif}, {"--seconds", "auto", "--fps", "50"});
    EXPECT_EQ(said.options.frames, 1u);
    // At 29.97 fps no whole number of frames meets 0.42 s within 60 s, whatever the settings.
    said = plan(src, {"Speed=100", "Pattern=AB", "Image B=" + gif}, {"--seconds", "auto", "--fps", "29.97"});
    EXPECT_FALSE(said.ok);
    EXPECT_EQ(said.err,
              "error: these settings do not repeat on the frame grid within 60 s at 29.97 fps: slide every 0.667 s "
              "(\"Speed\" 100, \"Tiles\" 12, \"Pattern\" AB) and animation every 0.42 s (\"Image B\" uneven.gif); the "
              "animation of \"Image B\" meets the frame grid only after 60 s, whatever the settings; give --fps 29 or "
              "30, which loops them as they are\n");
    // Three 20 ms frames at 5 fps: frames at 0, 200 and 400 ms show its frames 0, 1 and 2.
    said = plan(src, {"Speed=0", "Pattern=A", "Image A=" + fast}, {"--seconds", "auto", "--fps", "5"});
    EXPECT_TRUE(said.ok);
    EXPECT_EQ(said.out, "loop: 0.6 s, 3 frames at 5 fps: animation every 0.06 s (\"Image A\" fast.gif)\n");
    EXPECT_EQ(said.err, "");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// End to end: the frames written are the loop found.
TEST(LoopPlan, RenderSecondsAutoWritesTheLoop) {
    const fs::path dir = fs::temp_directory_path() /
                         ("tmz-loop-render-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::ostringstream out, err;
    const int status = runTool({"render", LOGOTRAIN, "--out", dir.u8string(), "--width", "32", "--height", "18", "--fps",
                                "30", "--seconds", "auto", "--set", "Speed=100", "--set", "Pattern=A"},
                               out, err);
    EXPECT_EQ(status, kExitOk) << err.str();
    // 3 slots a second, a pattern of one: a third of a second.
    EXPECT_NE(out.str().find("loop: 0.333 s, 10 frames at 30 fps"), std::string::npos) << out.str();
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir)) written += entry.path().extension() == ".png";
    EXPECT_EQ(written, 10u);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

#endif

// The shortest text that gives the float back: the value the module holds, told apart from
// its neighbours.
TEST(LoopPlan, SettingValuesArePrintedAsTheModuleHoldsThem) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{40.0005f, "40.0005"}, {40.0f, "40"}, {0.35f, "0.35"}, {-7.0f, "-7"}, {37.999737f, "37.999737"},
                 {1e-6f, "0.000001"}, {-0.0f, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(settingValue(c.value), c.text);
        EXPECT_EQ(static_cast<float>(std::strtod(settingValue(c.value).c_str(), nullptr)), c.value) << c.text;
    }
    EXPECT_NE(settingValue(std::nextafter(40.0f, 41.0f)), settingValue(40.0f));
}

// The delays the GIF writer gives the frames at the rates a GIF may have: never under 2
// hundredths, adding up to the loop.
TEST(LoopPlan, GifDelaysAtTheRatesAGifMayHave) {
    const struct {
        double fps;
        uint32_t frames;
        uint32_t hundredths;  // the loop's length
    } cases[] = {{50, 400, 800}, {48, 128, 267}, {45, 120, 267}, {40, 10, 25}, {33, 99, 300},
                 {30, 80, 267},  {25, 7, 28},    {24, 64, 267},  {7, 3, 43},   {1, 2, 200}};
    for (const auto& c : cases) {
        const std::vector<uint16_t> delays = gifDelays(c.frames, c.fps);
        ASSERT_EQ(delays.size(), c.frames);
        EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0u), c.hundredths) << c.fps << " fps";
        EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 2) << c.fps << " fps";
    }
    // Above 50 a delay of 1 hundredth creeps in, which players slow down.
    const std::vector<uint16_t> fast = gifDelays(60, 60);
    EXPECT_EQ(*std::min_element(fast.begin(), fast.end()), 1);
}

TEST(LoopPlan, SecondsAutoOnTheCommandLine) {
    Arguments a;
    std::string error;
    ASSERT_TRUE(parseArguments({"render", "m", "--out", "d.gif", "--seconds", "auto"}, a, error)) << error;
    EXPECT_TRUE(a.render.autoSeconds);
    EXPECT_EQ(a.render.seconds, 0.0);
    ASSERT_TRUE(parseArguments({"render", "m", "--out", "d.gif", "--seconds", "2.5", "--fps", "10"}, a, error));
    EXPECT_FALSE(a.render.autoSeconds);
    EXPECT_EQ(a.render.frames, 25u);
    EXPECT_FALSE(parseArguments({"render", "m", "--out", "one.png", "--seconds", "auto"}, a, error));
    EXPECT_EQ(error, "--seconds auto makes a loop, but --out one.png holds one frame");
    EXPECT_FALSE(parseArguments({"render", "m", "--out", "d", "--seconds", "auto", "--frames", "3"}, a, error));
    EXPECT_FALSE(parseArguments({"render", "m", "--out", "d", "--seconds", "Auto"}, a, error));
}

}  // namespace
}  // namespace tmzhost
