// The loop an export plans is the loop the module draws: for settings given as on the command
// line, the host's planner (host/loop_plan.h, on the module's motion maths) finds N frames, and
// through plugMain on the host's timeline (ffgl::kTmzFollowHostTime) frame N equals frame 0 and frame
// N + 1 equals frame 1, within rounding. Each case also names a frame that must differ from
// frame 0, so a probe that sees no motion cannot pass.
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
    uint32_t loopFrames;   // what the formulas must give
    uint32_t differentAt;  // a frame that is not frame 0
    bool slices = false;   // wait for the setup: the output's middle, outside both slices, turns clear
    bool cycles = false;   // every frame of the first loop against the same frame of the second
    tmz::OutputSize planned{kW, kH};  // the export's size the loop is planned for
};

// Everything the export does for one case: describe, resolve, plan, set, then draw frame k at
// host time k / fps.
class Export {
public:
    Export(const tmzhost::Module& module, const Case& c)
        : c_(c), module_(module), target_(kW, kH),
          input_(8, 4, 8, 4, halves), inst_(module, kW, kH), inputs_{&input_.record},
          frame_{c.effect ? 1u : 0u, inputs_, target_.fbo} {}

    void plan() {
        tmzhost::ModuleInfo info;
        std::string error;
        ASSERT_TRUE(tmzhost::describe(module_, info, error)) << error;
        for (const std::string& s : c_.settings) {
            tmzhost::ParamValue v;
            ASSERT_TRUE(tmzhost::resolveSetting(info, files().fill(s), v, error)) << error;
            values_.push_back(v);
        }
        const tmzhost::LoopPlan plan = tmzhost::planLoop(tmzhost::loopSettings(info, values_), c_.fps, c_.planned);
        frames = plan.loop.frames;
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

    const std::vector<uint8_t>& shot(uint32_t k) { return shots_[k]; }
    uint32_t frames = 0;

private:
    void draw(double seconds) { ASSERT_EQ(inst_.processAt(seconds, frame_), 0u); }

    const Case& c_;
    const tmzhost::Module& module_;
    Target target_;
    InputTexture input_;
    Instance inst_;
    ffgl::TextureStruct* inputs_[1];
    ffgl::ProcessOpenGLStruct frame_;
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
    // What the planner suggests for "Speed" 33.3 with Pop and with Spin (the host's loop plan test
    // has the messages): each pair planned and drawn loops.
    {"suggested Speed 32 with Pop Speed 0.36", false,
     {"Speed=32", "Pop=on", "Pop Speed=0.36", "Pop Scale=3", "Image A={red}", "Image B={green}", "Image C={blue}",
      "Image D={yellow}"},
     30, 250, 20},
    {"suggested Speed 40 with Spin 12", false,
     {"Speed=40", "Pop=on", "Pop Speed=0.7", "Spin=12", "Image A={wide}", "Image B={green}", "Image C={blue}",
      "Image D={yellow}"},
     30, 900, 20},
    // One tile across 3840 px: 0.125 slots a second, 32 s for the pattern; nothing shorter
    // misses by less than 0.05 px there.
    {"one wide tile planned at 3840 px", false,
     {"Tiles=1", "Speed=50", "Image A={red}", "Image B={green}", "Image C={blue}", "Image D={yellow}"}, 10, 320, 20,
     false, false, {3840, 2160}},
};

// Failure lines name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Seam : public ::testing::TestWithParam<Case> {};

TEST_P(Seam, FrameNOfThePlannedLoopIsFrameZero) {
    const Case& c = GetParam();
    files();
    glContext();
    const std::unique_ptr<tmzhost::Module> module = loadModule(builds()[c.effect ? 0 : 1]);
    ASSERT_TRUE(module);
    {
        Export run(*module, c);
        run.plan();
        ASSERT_EQ(run.frames, c.loopFrames) << "the planned loop";
        run.start();
        const uint32_t n = run.frames;
        run.drawUpTo(c.cycles ? 2 * n - 1 : std::max(n + 1, c.differentAt), {1, n, n + 1, c.differentAt}, c.cycles);
        for (uint32_t k = 0; c.cycles && k < n; ++k) {
            const Difference d = compare(run.shot(k), run.shot(k + n));
            ASSERT_EQ(d.most, 0) << "frame " << k + n << " against frame " << k << ", at (" << d.x << ", " << d.y
                                 << ")";
        }

        const Difference seam = compare(run.shot(0), run.shot(n));
        EXPECT_LE(seam.most, kRounding) << "frame " << n << " against frame 0, at (" << seam.x << ", " << seam.y << ")";
        const Difference next = compare(run.shot(1), run.shot(n + 1));
        EXPECT_LE(next.most, kRounding) << "frame " << n + 1 << " against frame 1, at (" << next.x << ", " << next.y << ")";
        EXPECT_GT(compare(run.shot(0), run.shot(c.differentAt)).most, 64) << "frame " << c.differentAt << " moved";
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
