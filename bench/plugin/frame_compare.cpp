// Renders a fixed set of scenes with one build of the effect module and writes every frame's raw
// RGBA to a folder, so that two builds (before and after a shader change) can be compared byte
// for byte: bench/plugin/compare_frames.sh runs it for both and compares the folders.
//
// Time is deterministic: each instance is asked to follow the host's time
// (ffgl::kTmzFollowHostTime), so the module moves by the host's times only. Each scene first
// draws at time 0 until the picture has not changed for a while (images uploaded, slice mesh in
// place), then draws and keeps the frames at the scene's times.
//
//   frame_compare MODULE FOLDER [WxH]
#include "bench/plugin/frame_inputs.h"
#include "host/session/gl_context.h"
#include "host/session/module.h"
#include "tests/slices/setup_xml.h"

#include <GL/glew.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set when the retired host-clock variable is in place for modules built before the contract code.
bool gRetiredClock = false;

int gWidth = 640;
int gHeight = 360;
// The input video sits in a larger texture, as hosts pad theirs.
constexpr int kPadX = 48;
constexpr int kPadY = 24;

// Pictures of mixed aspect, shaded from black up (so "Remove Black" has work), the GIF six
// frames of 70 ms; and a Documents folder with a few slices, one of them tall.
const tmzbench::PictureSet kPictures = {{{{256, 256}, {384, 128}, {128, 320}, {160, 120}}}, 0.0, {10, 10, 10}, 6, 7};

tmztest::Screen screen() {
    const double w = gWidth, h = gHeight;
    return {"Screen",
            {tmztest::slice("Wide", tmztest::box(0, 0, w * 0.6, h * 0.3)),
             tmztest::slice("Tall", tmztest::box(w * 0.7, 0, w * 0.9, h)),
             tmztest::slice("Square", tmztest::box(w * 0.1, h * 0.4, w * 0.5, h * 0.95))}};
}

struct Files {
    tmztest::SetupFolder folder{"tmz-frame-compare", screen(), double(gWidth), double(gHeight)};
    std::array<std::string, 4> pictures = tmzbench::writePictures(folder, kPictures);
};

// The host's GL side: the padded input video and the framebuffer the frames draw into.
struct Host {
    std::unique_ptr<tmzhost::GlContext> context;
    GLuint input = 0, target = 0, fbo = 0;

    Host() {
        std::string error;
        context = tmzhost::GlContext::create(error);
        if (!context) tmzbench::die("no GL context: " + error);
        const int hw = gWidth + kPadX, hh = gHeight + kPadY;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x) {
                pixels.push_back(static_cast<uint8_t>(x * 255 / hw));
                pixels.push_back(static_cast<uint8_t>(y * 255 / hh));
                pixels.push_back(static_cast<uint8_t>(((x / 16) ^ (y / 16)) & 1 ? 200 : 15));
                pixels.push_back(static_cast<uint8_t>(128 + 127 * std::sin(x * 0.05)));
            }
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hw, hh, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, gWidth, gHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    }

    std::vector<uint8_t> frame() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(gWidth) * static_cast<size_t>(gHeight) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, gWidth, gHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

struct Scene {
    const char* name;
    std::vector<tmzbench::Setting> settings;
    std::array<bool, 4> images;  // which slots get a file; the others show their badges
    std::vector<double> times;
};

const std::array<bool, 4> kAll = {true, true, true, true};

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"defaults", {}, kAll, {0.0, 0.5, 1.7}},
        {"badges", {{"Rows", 2}}, {true, false, true, false}, {0.0, 0.8}},
        {"all_badges_lock_off", {{"Lock Aspect", 0}, {"Scale X", 1.5f}, {"Spin", -30}}, {false, false, false, false},
         {0.0, 0.9}},
        {"pop", {{"Pop", 1}, {"Pop Scale", 3}, {"Pop Speed", 0.6f}}, kAll, {0.0, 0.4, 0.9, 1.45}},
        {"pop_bounce_end", {{"Pop", 1}, {"Pop From", 2}, {"Pop Speed", 1.3f}, {"Rows", 3}, {"Scale", 1.6f}},
         kAll, {0.3, 0.75, 1.2}},
        {"rows3_pop_spin", {{"Rows", 3}, {"Pop", 1}, {"Spin", 45}}, kAll, {0.0, 0.6, 1.9}},
        {"video_as_b", {{"Use Video", 2}, {"Background", 0}}, kAll, {0.0, 1.1}},
        {"video_all_straight", {{"Use Video", 5}, {"Straight Alpha", 1}, {"Background", 2}, {"Pop", 1}}, kAll,
         {0.0, 0.7}},
        {"remove_black", {{"Remove Black", 1}, {"Background", 0}, {"Scale", 1.5f}}, kAll, {0.0, 0.35, 1.0}},
        {"vertical_alternate_shifts",
         {{"Direction", 3}, {"Rows", 3}, {"Alternate", 1}, {"Line Pos", 0.3f}, {"Phase", 0.2f},
          {"A Shift X", 0.3f}, {"B Shift Y", -0.4f}, {"C Rotate", 30}, {"D Rotate", -60}, {"D Size", 1.5f},
          {"Pattern", 5}, {"Start From", 2}},
         kAll, {0.0, 0.6, 1.3}},
        {"up_wide_gap", {{"Direction", 2}, {"Speed", 120}, {"Tiles", 7}, {"Gap", 1.2f}}, kAll, {0.0, 0.9}},
        {"heavy_overlap",
         {{"Rows", 24}, {"Row Gap", 0.2f}, {"Scale", 6}, {"Pop", 1}, {"Pop Scale", 6}, {"Alternate", 1}},
         kAll, {0.0, 0.5}},
        {"capped_reach",
         {{"A Size", 4}, {"B Size", 4}, {"C Size", 4}, {"D Size", 4}, {"Scale X", 6}, {"Scale", 6}, {"Gap", 0},
          {"Pop", 1}},
         kAll, {0.0, 0.3}},
        {"each_slice_fit", {{"Area", 1}, {"Rows", 2}, {"Pop", 1}, {"B Rotate", 45}}, kAll, {0.0, 0.8, 1.6}},
    };
    return all;
}

class Effect : public tmzbench::EffectInstance {
public:
    Effect(const tmzhost::Module& module, const Host& host)
        : EffectInstance(module,
                         {uint32_t(gWidth), uint32_t(gHeight), uint32_t(gWidth + kPadX), uint32_t(gHeight + kPadY),
                          host.input},
                         host.fbo, gWidth, gHeight),
          host_(host) {
        if (!followHostTime() && !gRetiredClock) tmzbench::die("the module cannot follow the host's time");
    }

    std::vector<uint8_t> draw(double time) {
        glBindFramebuffer(GL_FRAMEBUFFER, host_.fbo);
        glViewport(0, 0, gWidth, gHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        setTime(time);
        process();
        return host_.frame();
    }

    // Draws at time 0 until nothing has changed for `quiet` seconds (and a few frames).
    void settle(double quiet) {
        const double deadline = tmzbench::seconds() + 120.0;
        std::vector<uint8_t> last = draw(0.0);
        double since = tmzbench::seconds();
        int same = 0;
        while (same < 4 || tmzbench::seconds() - since < quiet) {
            if (tmzbench::seconds() > deadline) tmzbench::die("the picture never settled");
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            std::vector<uint8_t> now = draw(0.0);
            if (now == last) {
                ++same;
            } else {
                same = 0;
                since = tmzbench::seconds();
                last = std::move(now);
            }
        }
    }

private:
    const Host& host_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s MODULE FOLDER [WxH]\n", argv[0]);
        return 2;
    }
    if (argc == 4 && (std::sscanf(argv[3], "%dx%d", &gWidth, &gHeight) != 2 || gWidth < 16 || gHeight < 16))
        tmzbench::die("the size is WxH, e.g. 640x360");
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    // Modules built before kTmzFollowHostTime followed the host's time when this variable was set
    // as they were created; setting it lets compare_frames.sh hold a new build against an old one.
    gRetiredClock = ::setenv("TMZ_HOST_CLOCK", "1", 1) == 0;
    Files files;
    Host host;
    std::string error;
    const std::unique_ptr<tmzhost::Module> module = tmzhost::Module::load(argv[1], error);
    if (!module) tmzbench::die("cannot load " + std::string(argv[1]) + ": " + error);

    for (const Scene& scene : scenes()) {
        Effect fx(*module, host);
        for (size_t i = 0; i < 4; ++i)
            if (scene.images[i]) fx.setImage(i, files.pictures[i]);
        fx.set(scene.settings);
        fx.settle(1.5);
        for (size_t k = 0; k < scene.times.size(); ++k) {
            const std::vector<uint8_t> pixels = fx.draw(scene.times[k]);
            const std::filesystem::path out = folder / (std::string(scene.name) + "_" + std::to_string(k) + ".rgba");
            std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(pixels.data()),
                                                       static_cast<std::streamsize>(pixels.size()));
        }
        std::printf("%s: %zu frames\n", scene.name, scene.times.size());
        std::fflush(stdout);
    }
    return 0;
}
