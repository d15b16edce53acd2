// The loop an export plans is the loop the module draws: for settings given as on the command
// line, the host's planner (host/loop_plan.h, on the module's motion maths) finds N frames, and
// through plugMain on the host's timeline (ffgl::kTmzFollowHostTime) frame N equals frame 0 byte
// for byte, and frame N + 1 frame 1. Settings the planner refuses are drawn with each change it
// suggests instead, and a nudged setting with its nudged value, as the export draws it. Each
// case also has a frame that must differ from frame 0, so a probe that sees no motion cannot pass.
// Frames are drawn at their host times, most of them skipped: the motion is a function of time.
#include "host/support/console.h"
#include "host/session/describe.h"
#include "host/plan/loop_plan.h"
#include "host/session/settings.h"
#include "host/cli/tool.h"
#include "tests/assets/image_files.h"
#include "tests/plugin/harness.h"
#include "tests/plugin/setup_folder.h"
#include "tests/slices/setup_xml.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

using namespace tmztest;

namespace {

constexpr int kW = 160;
constexpr int kH = 90;
// Frame N of a planned loop is frame 0 byte for byte: the motion comes from the host's time.
constexpr int kRounding = 0;

using Pixel = std::array<uint8_t, 4>;

// Pictures, and a Documents folder whose setup has a wide slice at the top left and a tall one
// at the right of a 160 x 90 composition. Made once, before any module is loaded.
struct Files {
    SetupFolder folder{"tmz-seam",
                       {"Screen 1", {slice("Wide", box(0, 0, 80, 22)), slice("Tall", box(120, 0, 160, 90))}},
                       kW, kH};
    std::string red, green, blue, yellow, wide, uneven, steps, odd, thirteen;

    Files() {
        EXPECT_TRUE(folder.documentsSet());
        const auto file = [&](const char* name, const std::vector<uint8_t>& bytes) { return folder.file(name, bytes); };
        red = file("red.tga", solidTga(16, 16, {255, 0, 0, 255}));
        green = file("green.tga", solidTga(16, 16, {0, 255, 0, 255}));
        blue = file("blue.tga", solidTga(16, 16, {0, 0, 255, 255}));
        yellow = file("yellow.tga", solidTga(16, 16, {255, 255, 0, 255}));
        wide = file("wide.tga", solidTga(32, 16, {255, 255, 0, 255}));  // 2:1, so a quarter turn shows
        const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}};
        // Hundredths 0, 10, 0, 30: the zeros play 20 ms, so one pass is 440 ms, not 400.
        uneven = file("uneven.gif", makeGif(16, 16, palette,
                                            {gifRect(0, 0, 16, 16, 1, 0), gifRect(0, 0, 16, 16, 2, 10),
                                             gifRect(0, 0, 16, 16, 3, 0), gifRect(0, 0, 16, 16, 4, 30)}));
        // Frame changes at 100, 400, 600 and 1000 ms: each one falls exactly on a 20 fps frame.
        steps = file("steps.gif", makeGif(16, 16, palette,
                                          {gifRect(0, 0, 16, 16, 2, 10), gifRect(0, 0, 16, 16, 3, 30),
                                           gifRect(0, 0, 16, 16, 4, 20), gifRect(0, 0, 16, 16, 1, 40)}));
        // 0.7 s: with a 4 s slide it would need 28 s, unless video replaces it.
        odd = file("odd.gif", makeGif(16, 16, palette, {gifRect(0, 0, 16, 16, 2, 30), gifRect(0, 0, 16, 16, 3, 40)}));
        // Hundredths 10, 45, 30, 45: 1.3 s, 39 frames at 30 fps; its changes fall between frames
        // and, at the loop's wrap, on one.
        thirteen = file("thirteen.gif", makeGif(16, 16, palette,
                                                {gifRect(0, 0, 16, 16, 1, 10), gifRect(0, 0, 16, 16, 2, 45),
                                                 gifRect(0, 0, 16, 16, 3, 30), gifRect(0, 0, 16, 16, 4, 45)}));
    }

    // "{red}" and the like in a setting, replaced by the file's path.
    std::string fill(std::string setting) const {
        const std::pair<const char*, const std::string*> names[] = {
            {"{red}", &red}, {"{green}", &green}, {"{blue}", &blue}, {"{yellow}", &yellow},
            {"{wide}", &wide}, {"{uneven}", &uneven}, {"{steps}", &steps}, {"{odd}", &odd},
            {"{thirteen}", &thirteen}};
        for (const auto& [token, path] : names) {
            const size_t at = setting.find(token);
            if (at != std::string::npos) setting.replace(at, std::strlen(token), *path);
        }
        return setting;
    }
};

const Files& files() {
    static Files made;
    return made;
}

Pixel halves(int x, int, bool) { return x < 4 ? Pixel{255, 128, 0, 255} : Pixel{0, 255, 255, 255}; }

std::vector<uint8_t> grab(const Target& target) {
    std::vector<uint8_t> rgba(size_t(target.width) * size_t(target.height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return rgba;
}

// The largest difference of one channel between two frames, and where.
struct Difference {
    int most = 0;
    int x = 0, y = 0;
};
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        if (diff > d.most) d = {diff, int(i / 4) % kW, int(i / 4) / kW};
    }
    return d;
}

// A placeholder badge carries a white mark; none of the pictures has white in it.
bool showsBadge(const std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200) return true;
    return false;
}

struct Case {
    const char* what;
    bool effect;
    std::vector<std::string> settings;  // as for render --set
    double fps;
    uint32_t loopFrames;       // what the planner must give; 0: refused, its suggestions drawn instead
    uint32_t differentAt = 0;  // a frame that is not frame 0; 0: a quarter of the first motion's period
    bool slices = false;       // wait for the setup: the output's middle, outside both slices, turns clear
    bool cycles = false;       // every frame of the first loop against the same frame of the second
    tmz::OutputSize planned{kW, kH};  // the export's size the loop is planned for (what a nudge is measured in)
};

// Everything the export does for one case: describe, resolve, plan, set, then draw frame k at
// host time k / fps.
class Export {
public:
    Export(const tmzhost::Module& module, const Case& c)
        : c_(c), module_(module), target_(kW, kH),
          input_(8, 4, 8, 4, halves), inst_(module, kW, kH), inputs_{&input_.record},
          frame_{c.effect ? 1u : 0u, inputs_, target_.fbo} {}

    // Plans as `render --seconds auto` does; settings it nudges are drawn nudged.
    void plan() {
        std::string error;
        ASSERT_TRUE(tmzhost::describe(module_, info_, error)) << error;
        for (const std::string& s : c_.settings) {
            tmzhost::ParamValue v;
            ASSERT_TRUE(tmzhost::resolveSetting(info_, files().fill(s), v, error)) << error;
            values_.push_back(v);
        }
        tmzhost::RenderOptions options;
        options.autoSeconds = true;
        options.fps = c_.fps;
        options.fpsGiven = true;
        options.width = static_cast<uint32_t>(c_.planned.width);
        options.height = static_cast<uint32_t>(c_.planned.height);
        std::ostringstream out, err;
        planned = tmzhost::planExport(info_, values_, options, tmzhost::OutputKind::PngFolder, out, err);
        said = err.str();
        if (!planned) return;
        frames = options.frames;
        const tmzhost::LoopPlan plan = tmzhost::planLoop(tmzhost::loopSettings(info_, values_), c_.fps, c_.planned);
        ASSERT_EQ(plan.loop.frames, frames) << "the values drawn plan the same loop";
        firstPeriod = plan.periods.empty() ? 0.0 : plan.periods[0].seconds;
    }

    // What the planner suggests instead of settings it refuses.
    std::vector<tmzhost::Suggestion> suggestions() const {
        const tmzhost::LoopPlan plan = tmzhost::planLoop(tmzhost::loopSettings(info_, values_), c_.fps, c_.planned);
        return tmzhost::suggestions(plan, c_.fps);
    }

    void start() {
        ASSERT_TRUE(inst_.ok());
        ASSERT_EQ(inst_.followHostTime(), ffgl::kSuccess);
        for (const tmzhost::ParamValue& v : values_)
            ASSERT_EQ(v.isText ? inst_.setText(v.index, v.text.c_str()) : inst_.setFloat(v.index, v.number), 0u);
        // The time holds at 0 until every picture (and the setup) has arrived from the worker.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            draw(0.0);
            const std::vector<uint8_t> rgba = grab(target_);
            const size_t middle = (size_t(kH / 2) * kW + kW / 2) * 4;
            if (!showsBadge(rgba) && (!c_.slices || rgba[middle + 3] == 0)) break;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the pictures never arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        shots_[0] = grab(target_);
    }

    // Frames 1 .. last, each at its host time; keeps those asked for (all with `all`).
    void drawUpTo(uint32_t last, const std::vector<uint32_t>& keep, bool all = false) {
        for (uint32_t k = 1; k <= last; ++k) {
            draw(k / c_.fps);
            if (all || std::find(keep.begin(), keep.end(), k) != keep.end()) shots_[k] = grab(target_);
        }
    }

    // Frames in ascending order, each at its host time, the ones between skipped.
    void drawFrames(const std::vector<uint32_t>& wanted) {
        for (const uint32_t k : wanted) {
            if (k == 0 || shots_.count(k) != 0) continue;
            draw(k / c_.fps);
            shots_[k] = grab(target_);
        }
    }

    const std::vector<uint8_t>& shot(uint32_t k) { return shots_[k]; }
    bool planned = false;
    uint32_t frames = 0;
    double firstPeriod = 0.0;
    std::string said;  // what the planner said on the error stream

private:
    void draw(double seconds) { ASSERT_EQ(inst_.processAt(seconds, frame_), 0u); }

    const Case& c_;
    const tmzhost::Module& module_;
    Target target_;
    InputTexture input_;
    Instance inst_;
    ffgl::TextureStruct* inputs_[1];
    ffgl::ProcessOpenGLStruct frame_;
    tmzhost::ModuleInfo info_;
    std::vector<tmzhost::ParamValue> values_;
    std::map<uint32_t, std::vector<uint8_t>> shots_;
};

const Case kCases[] = {
    // 1.25 slots a second; the pattern of 4 comes round after 3.2 s. After 4 s (5 slots, the
    // README's old rule) it is one source off.
    {"pattern of 4 on 5 tiles", false,
     {"Tiles=5", "Speed=100", "Pattern=ABCD", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"},
     10, 32, 40},
    // The defaults: 1.5 slots a second, so 4 slots take 2.667 s; a 4 s export is 2 tiles off.
    {"defaults", false,
     {"Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 15, 40, 60},
    // Slide 2 s, magnifier there and back 4 s: after 2 s it is at the far end.
    {"Pop Bounce with a slide", false,
     {"Tiles=6", "Speed=100", "Pattern=ABC", "Pop=on", "Pop From=Bounce", "Pop Speed=0.5", "Pop Scale=3",
      "Image A={red}", "Image B={green}", "Image C={blue}"},
     10, 40, 20},
    // A sweep of 2.5 s that jumps from past the end back to before the start.
    {"Pop Start to End", false,
     {"Tiles=4", "Speed=0", "Pattern=A", "Pop=on", "Pop From=Start to End", "Pop Speed=0.4", "Pop Scale=3",
      "Image A={red}"},
     10, 25, 12},
    // A turn every 4 s against a 2 s slide; a quarter turn stands the 2:1 picture upright.
    {"Spin with a slide", false,
     {"Tiles=4", "Speed=50", "Pattern=A", "Spin=-90", "Image A={wide}"}, 10, 40, 10},
    // 20 + 100 + 20 + 300 ms: frame 20 (400 ms, the file's own sum) shows the last frame.
    {"GIF with uneven and zero delays", false,
     {"Tiles=4", "Speed=0", "Pattern=A", "Image A={uneven}"}, 50, 22, 20},
    // A 1 s animation whose changes fall on frames, beside a 4 s slide.
    {"GIF changing on frame times, with a slide", false,
     {"Tiles=4", "Speed=50", "Pattern=AB", "Image A={red}", "Image B={steps}"}, 20, 80, 10},
    // Both slices show the same line in step: 3 tiles at 0.75 slots a second close after 4 s.
    {"Each Slice", false,
     {"Area=Each Slice", "Tiles=3", "Speed=100", "Pattern=ABC", "Image A={red}", "Image B={green}", "Image C={blue}"},
     10, 40, 20, true},
    // The video replaces A, so A's 0.7 s animation does not count: the 4 s slide alone.
    {"video in place of an animation", true,
     {"Use Video=As A", "Tiles=4", "Speed=50", "Pattern=AB", "Image A={odd}", "Image B={red}"}, 10, 40, 20},
    // A 1 s slide of one slot and a 1.3 s animation: 13 s; each of its 4 pictures shows as long
    // in the second pass as in the first.
    {"1.3 s GIF beside a slide, two passes alike", false,
     {"Tiles=4", "Speed=100", "Pattern=B", "Image B={thirteen}"}, 30, 390, 5, false, true},
    // Its 20 ms pictures (file delay 0) show in every pass.
    {"GIF with zero delays, two passes alike", false,
     {"Tiles=4", "Speed=0", "Pattern=A", "Image A={uneven}"}, 30, 66, 7, false, true},
    // Every tile shows the video: the picture repeats after one slot, a third of a second.
    {"video in every tile", true, {"Use Video=All Tiles", "Speed=100"}, 30, 10, 5},
    // 0.35 reaches the module as 0.34999999: 7 sweeps in 20 s end on the sweep's start.
    {"Pop Speed 0.35 as the module holds it", false,
     {"Speed=0", "Pattern=A", "Pop=on", "Pop Speed=0.35", "Pop Scale=3", "Image A={red}"}, 10, 200, 14},
    // The issue of near loops, as planned for 480 x 270 with four pictures. A near loop of 583
    // frames misses 24 slots by 0.0008: "Speed" 38 is nudged to a float that closes it.
    {"Speed 38 on 13 tiles, nudged", false,
     {"Speed=38", "Tiles=13", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 30, 583,
     0, false, false, {480, 270}},
    // Its near loop (1641 frames) has no float of "Speed" that closes it: refused.
    {"Speed 36 on 13 tiles, refused", false,
     {"Speed=36", "Tiles=13", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 30, 0, 0,
     false, false, {480, 270}},
    {"Speed 49 at 29.97 fps, refused", false,
     {"Speed=49", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 29.97, 0, 0, false,
     false, {480, 270}},
    // Besides speeds, whole rates that loop the defaults as they are.
    {"Speed 50 at 29.97 fps, refused", false,
     {"Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 29.97, 0, 0, false, false,
     {480, 270}},
    {"Speed 7 on 24 rows, nudged", false,
     {"Rows=24", "Speed=7", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 30, 1143, 0,
     false, false, {480, 270}},
    // 2665 frames miss 4 slots by 0.0025, under a pixel; 8000 close.
    {"defaults at 1000 fps", false,
     {"Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 1000, 8000},
    // No whole number of frames at 29.97 fps meets a 440 ms animation within 60 s: whole rates do.
    {"GIF at 29.97 fps, refused", false, {"Tiles=4", "Speed=0", "Pattern=A", "Image A={uneven}"}, 29.97, 0},
    // The planner's messages (the host's loop plan test has them, planned for its 640 x 360):
    // every suggestion drawn.
    {"Spin 13, refused", false, {"Speed=0", "Spin=13", "Pattern=A", "Image A={wide}"}, 30, 0, 0, false, false, {640, 360}},
    {"Speed 33.3 with Pop 0.37, refused", false,
     {"Speed=33.3", "Pop=on", "Pop Speed=0.37", "Pop Scale=3", "Image A={red}", "Image B={green}", "Image C={blue}",
      "Image D={yellow}"},
     30, 0, 0, false, false, {640, 360}},
    {"Speed 33.3 with Pop 0.7 and Spin 7, refused", false,
     {"Speed=33.3", "Pop=on", "Pop Speed=0.7", "Spin=7", "Image A={wide}", "Image B={green}", "Image C={blue}",
      "Image D={yellow}"},
     30, 0, 0, false, false, {640, 360}},
    {"Speed 33.3 with Pop 0.37 and Spin 7, refused", false,
     {"Speed=33.3", "Pop=on", "Pop Speed=0.37", "Spin=7", "Image A={wide}", "Image B={green}", "Image C={blue}",
      "Image D={yellow}"},
     30, 0, 0, false, false, {640, 360}},
    {"Speed 413 with Spin 7, refused", false,
     {"Speed=413", "Tiles=13", "Spin=7", "Image A={wide}", "Image B={green}", "Image C={blue}", "Image D={yellow}"},
     30, 0, 0, false, false, {640, 360}},
    {"Speed 40.0005 with Spin 7, refused", false,
     {"Speed=40.0005", "Spin=7", "Image A={wide}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 30, 0, 0,
     false, false, {640, 360}},
};

// Failure lines name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Seam : public ::testing::TestWithParam<Case> {};

// Whether `word` stands in `text` as a word of its own ("32" in "(32 or 40 would loop)").
bool saysWord(const std::string& text, const std::string& word) {
    const auto edge = [](char c) { return c == ' ' || c == ',' || c == '(' || c == ')'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || edge(text[at - 1])) && (end == text.size() || edge(text[end]))) return true;
    }
    return false;
}

// Plans `c`, draws frame 0 and frame N (and around them) and compares them byte for byte.
void drawLoop(const tmzhost::Module& module, const Case& c) {
    Export run(module, c);
    run.plan();
    ASSERT_TRUE(run.planned) << run.said;
    if (c.loopFrames != 0) {
        ASSERT_EQ(run.frames, c.loopFrames) << "the planned loop";
    }
    const uint32_t n = run.frames;
    const uint32_t different =
        c.differentAt != 0 ? c.differentAt
                           : std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(run.firstPeriod * c.fps / 4)));
    run.start();
    if (c.cycles) {
        run.drawUpTo(2 * n - 1, {}, true);
        for (uint32_t k = 0; k < n; ++k) {
            const Difference d = compare(run.shot(k), run.shot(k + n));
            ASSERT_EQ(d.most, 0) << "frame " << k + n << " against frame " << k << ", at (" << d.x << ", " << d.y << ")";
        }
    } else {
        std::vector<uint32_t> wanted = {1, different, n, n + 1};
        std::sort(wanted.begin(), wanted.end());
        run.drawFrames(wanted);
    }
    const Difference seam = compare(run.shot(0), run.shot(n));
    EXPECT_LE(seam.most, kRounding) << "frame " << n << " against frame 0, at (" << seam.x << ", " << seam.y << ")";
    const Difference next = compare(run.shot(1), run.shot(n + 1));
    EXPECT_LE(next.most, kRounding) << "frame " << n + 1 << " against frame 1, at (" << next.x << ", " << next.y << ")";
    EXPECT_GT(compare(run.shot(0), run.shot(different)).most, 64) << "frame " << different << " moved";
}

TEST_P(Seam, FrameNOfThePlannedLoopIsFrameZero) {
    const Case& c = GetParam();
    files();
    glContext();
    const std::unique_ptr<tmzhost::Module> module = loadModule(builds()[c.effect ? 0 : 1]);
    ASSERT_TRUE(module);
    if (c.loopFrames != 0) {
        drawLoop(*module, c);
    } else {
        // Refused: each change the message names loops, drawn.
        std::vector<tmzhost::Suggestion> suggested;
        {
            Export run(*module, c);
            run.plan();
            ASSERT_FALSE(run.planned) << "refused";
            suggested = run.suggestions();
            ASSERT_FALSE(suggested.empty()) << run.said;
            for (const tmzhost::Suggestion& s : suggested) {
                for (const auto& [param, value] : s.values) {
                    EXPECT_NE(run.said.find("\"" + tmz::paramName(param) + "\""), std::string::npos) << run.said;
                    EXPECT_TRUE(saysWord(run.said, tmzhost::settingValue(value))) << run.said;
                }
                if (s.fps > 0) {
                    EXPECT_NE(run.said.find("--fps"), std::string::npos) << run.said;
                }
            }
        }
        for (const tmzhost::Suggestion& s : suggested) {
            Case changed = c;
            for (const std::string& setting : tmzhost::asSettings(s)) changed.settings.push_back(setting);
            if (s.fps > 0) changed.fps = s.fps;
            SCOPED_TRACE(changed.settings.back() + " at " + std::to_string(changed.fps) + " fps");
            drawLoop(*module, changed);
        }
    }
    module->plugMain(ffgl::kDeinitialise, 0u);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p != '\0'; ++p) {
        const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
        if (word) name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = !word;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Loops, Seam, ::testing::ValuesIn(kCases), caseName);

}  // namespace
