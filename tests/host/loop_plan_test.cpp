// Planning an export's loop on the host: the GIF frame times read from the file's blocks against
// the module's own decoder, the frames the module keeps, the settings read from the module's
// listing, and what `render --seconds` says.
#include "assets/image.h"
#include "host/cli/args.h"
#include "host/plan/gif_timing.h"
#include "host/plan/loop_plan.h"
#include "host/cli/tool.h"
#include "tests/assets/image_files.h"

#include <gtest/gtest.h>

#include <chrono>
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
    std::string out, err;
};

Said plan(const Described& d, const std::vector<std::string>& settings, const std::string& seconds, double fps) {
    Arguments a;
    std::string error;
    std::vector<std::string> args = {"render", "m", "--out", "d", "--seconds", seconds, "--fps", std::to_string(fps)};
    EXPECT_TRUE(parseArguments(args, a, error)) << error;
    std::ostringstream out, err;
    Said said;
    said.options = a.render;
    said.ok = planExport(d.info, d.values(settings), said.options, out, err);
    said.out = out.str();
    said.err = err.str();
    return said;
}

TEST(LoopPlan, WhatRenderSecondsSays) {
    Described src(LOGOTRAIN);
    const struct {
        const char* what;
        std::vector<std::string> settings;
        const char* seconds;
        double fps;
        bool ok;
        uint32_t frames;
        const char* out;
        const char* err;
    } cases[] = {
        {"auto, the defaults", {}, "auto", 60, true, 160,
         "loop: 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, \"Tiles\" 12, \"Pattern\" ABCD)\n", ""},
        {"auto, slide and Bounce", {"Tiles=6", "Speed=100", "Pattern=ABC", "Pop=on", "Pop From=Bounce", "Pop Speed=0.5"},
         "auto", 30, true, 120,
         "loop: 4 s, 120 frames at 30 fps: slide every 2 s (\"Speed\" 100, \"Tiles\" 6, \"Pattern\" ABC) and Pop every "
         "4 s (\"Pop Speed\" 0.5, \"Pop From\" Bounce)\n",
         ""},
        {"auto, nothing moves", {"Speed=0"}, "auto", 30, true, 1, "loop: nothing moves, so 1 frame\n", ""},
        {"auto, no loop within 60 s", {"Speed=0", "Spin=13"}, "auto", 30, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: spin every 27.692 s (\"Spin\" 13); "
         "change \"Spin\" (12 or 14 would loop) so that the periods meet sooner\n"},
        // Neither closes on its own within 60 s, so no one value mends it: a pair that does.
        {"auto, two settings off the grid", {"Speed=33.3", "Pop=on", "Pop Speed=0.37"}, "auto", 30, false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 4.004 s (\"Speed\" "
         "33.3, \"Tiles\" 12, \"Pattern\" ABCD) and Pop every 2.703 s (\"Pop Speed\" 0.37, \"Pop From\" Start to End); "
         "change \"Speed\" and \"Pop Speed\" so that the periods meet sooner (\"Speed\" 32 with \"Pop Speed\" 0.36 "
         "would loop)\n"},
        {"the pair suggested loops", {"Speed=32", "Pop=on", "Pop Speed=0.36"}, "auto", 30, true, 250,
         "loop: 8.333 s, 250 frames at 30 fps: slide every 4.167 s (\"Speed\" 32, \"Tiles\" 12, \"Pattern\" ABCD) and Pop "
         "every 2.778 s (\"Pop Speed\" 0.36, \"Pop From\" Start to End)\n",
         ""},
        // No "Speed" alone loops with this Pop and spin: it is named with another setting that does.
        {"a slide off the grid beside Pop and spin", {"Speed=33.3", "Pop=on", "Pop Speed=0.7", "Spin=7"}, "auto", 30,
         false, 1, "",
         "error: these settings do not repeat on the frame grid within 60 s at 30 fps: slide every 4.004 s (\"Speed\" "
         "33.3, \"Tiles\" 12, \"Pattern\" ABCD), Pop every 1.429 s (\"Pop Speed\" 0.7, \"Pop From\" Start to End) and "
         "spin every 51.429 s (\"Spin\" 7); change \"Speed\" so that the periods meet sooner (\"Speed\" 40 with \"Spin\" "
         "12 would loop)\n"},
        {"that pair loops", {"Speed=40", "Pop=on", "Pop Speed=0.7", "Spin=12"}, "auto", 30, true, 900,
         "loop: 30 s, 900 frames at 30 fps: slide every 3.333 s (\"Speed\" 40, \"Tiles\" 12, \"Pattern\" ABCD), Pop every "
         "1.429 s (\"Pop Speed\" 0.7, \"Pop From\" Start to End) and spin every 30 s (\"Spin\" 12)\n",
         ""},
        {"a whole number of loops says nothing", {}, "8", 60, true, 480, "", ""},
        {"4 s of the defaults", {}, "4", 60, true, 240, "",
         "warning: --seconds 4 (240 frames at 60 fps) is not a whole number of loops, so the picture jumps where the "
         "loop closes. These settings repeat every 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, "
         "\"Tiles\" 12, \"Pattern\" ABCD). The nearest lengths that loop are 2.667 s and 5.333 s (--seconds auto picks "
         "the shortest)\n"},
        {"shorter than one loop", {}, "1", 60, true, 60, "",
         "warning: --seconds 1 (60 frames at 60 fps) is not a whole number of loops, so the picture jumps where the "
         "loop closes. These settings repeat every 2.667 s, 160 frames at 60 fps: slide every 2.667 s (\"Speed\" 50, "
         "\"Tiles\" 12, \"Pattern\" ABCD). The nearest lengths that loop are 2.667 s (--seconds auto picks the "
         "shortest)\n"},
        {"a length given, no loop at all", {"Speed=0", "Spin=13"}, "4", 30, true, 120, "",
         "warning: --seconds 4 will show a jump where the loop closes: these settings do not repeat on the frame grid "
         "within 60 s at 30 fps: spin every 27.692 s (\"Spin\" 13); change \"Spin\" (12 or 14 would loop) so that the "
         "periods meet sooner\n"},
    };
    for (const auto& c : cases) {
        const Said said = plan(src, c.settings, c.seconds, c.fps);
        EXPECT_EQ(said.ok, c.ok) << c.what;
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
    Said said = plan(src, {"Speed=0", "Pattern=AB", "Image B=" + gif}, "auto", 50);
    EXPECT_TRUE(said.ok);
    EXPECT_EQ(said.options.frames, 21u);
    EXPECT_EQ(said.out, "loop: 0.42 s, 21 frames at 50 fps: animation every 0.42 s (\"Image B\" uneven.gif)\n");
    // Not in the pattern: not counted.
    said = plan(src, {"Speed=0", "Pattern=A", "Image B=" + gif}, "auto", 50);
    EXPECT_EQ(said.options.frames, 1u);
    // Three 20 ms frames at 5 fps: frames at 0, 200 and 400 ms show its frames 0, 1 and 2.
    said = plan(src, {"Speed=0", "Pattern=A", "Image A=" + fast}, "auto", 5);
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
