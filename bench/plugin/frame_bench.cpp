// Whole effect frames through plugMain at 1920 x 1080, each scene as a ratio to the plain copy
// (one full-viewport textured draw of a 1080p texture into the 1080p framebuffer) measured in the
// same run. Copies and scene frames alternate, C S C S ... C, and each scene frame is divided by
// the mean of the copies either side of it, so a change in machine load lands on both; a scene's
// ratio is the median of those. Every timed frame ends with glFinish so the GPU work counts.
// A scene runs for a time budget (llvmpipe takes seconds over some of them), after its pictures
// are on screen and a second of frames.
//
// BM_PluginCall times the plugMain call of a steady defaults frame alone (no glFinish): thread
// CPU and wall microseconds, driver work on the calling thread included. To count the plugin's
// own instructions apart from the driver's, run it under callgrind, small so the rasterizer
// stays quick, as one command line:
//
//   TMZ_FRAME_BENCH_SIZE=320x180 valgrind --tool=callgrind --collect-atstart=no
//       --separate-threads=yes --callgrind-out-file=/tmp/frame.%p
//       build/bench/bench/plugin/frame_bench --benchmark_filter=PluginCall
//   python3 bench/plugin/plugin_instructions.py /tmp/frame.<pid>-01 --calls <its calls= counter>
#include "bench/plugin/frame_inputs.h"
#include "host/session/gl_context.h"
#include "host/session/gl_targets.h"
#include "host/session/module.h"
#include "tests/slices/setup_xml.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TMZ_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define TMZ_COLLECT()
#endif

namespace {

// The output size; TMZ_FRAME_BENCH_SIZE=WxH changes it (e.g. small, for a run under callgrind,
// where the plugin's own work per call does not depend on the size but the rasterizer's does).
int gWidth = 1920;
int gHeight = 1080;
constexpr int kSliceColumns = 9;
constexpr int kSliceRows = 8;

using tmzbench::die;
using tmzbench::kKeys;
using tmzbench::Rgb;
using tmzbench::seconds;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

// Four pictures and a Documents folder whose live advanced output is a 9 x 8 grid of slices,
// made before the module loads. The GIF has eight frames of 40 ms.
const tmzbench::PictureSet kPictures = {{{{512, 512}, {768, 256}, {256, 512}, {320, 240}}}, 0.35, {20, 20, 20}, 8, 4};

tmztest::Screen sliceGrid() {
    tmztest::Screen screen{"Grid", {}};
    const double w = static_cast<double>(gWidth) / kSliceColumns, h = static_cast<double>(gHeight) / kSliceRows;
    for (int r = 0; r < kSliceRows; ++r)
        for (int c = 0; c < kSliceColumns; ++c)
            screen.layers.push_back(tmztest::slice("Slice " + std::to_string(r * kSliceColumns + c + 1),
                                                   tmztest::box(c * w, r * h, (c + 1) * w, (r + 1) * h)));
    return screen;
}

struct Files {
    tmztest::SetupFolder folder{"tmz-frame-bench", sliceGrid(), double(gWidth), double(gHeight)};
    std::array<std::string, 4> pictures = tmzbench::writePictures(folder, kPictures);
};

GLuint compile(GLenum stage, const char* text) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The GL side of the host: the context, the 1080p input, the framebuffer the frames draw into
// and the baseline copy.
struct Host {
    std::unique_ptr<tmzhost::GlContext> context;
    std::unique_ptr<tmzhost::HostFramebuffer> target;
    GLuint input = 0, fbo = 0, program = 0, vao = 0;

    Host() {
        std::string error;
        context = tmzhost::GlContext::create(error);
        if (!context) die("no GL context: " + error);
        std::vector<uint8_t> pixels(static_cast<size_t>(gWidth) * static_cast<size_t>(gHeight) * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        input = tmzhost::makeHostTexture(uint32_t(gWidth), uint32_t(gHeight), pixels.data());
        target = std::make_unique<tmzhost::HostFramebuffer>(uint32_t(gWidth), uint32_t(gHeight));
        fbo = target->id();

        const char* vs = "#version 410 core\nout vec2 uv; void main() { vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, "
                         "gl_VertexID == 2 ? 3.0 : -1.0); uv = c * 0.5 + 0.5; gl_Position = vec4(c, 0.0, 1.0); }\n";
        const char* fs =
            "#version 410 core\nuniform sampler2D t; in vec2 uv; out vec4 o; void main() { o = texture(t, uv); }\n";
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(program);
        glGenVertexArrays(1, &vao);
    }
    ~Host() {
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
        target.reset();
        glDeleteTextures(1, &input);
    }

    // The baseline: everything a host sets for its own copy, then one draw.
    void copy() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, gWidth, gHeight);
        glDisable(GL_BLEND);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // One row of the framebuffer (y from the bottom), RGBA.
    std::vector<uint8_t> row(int y) const {
        std::vector<uint8_t> pixels(static_cast<size_t>(gWidth) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glReadPixels(0, y, gWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

struct Program {
    Files files;  // before the module loads: the watcher reads TMZ_DOCUMENTS
    Host host;
    std::unique_ptr<tmzhost::Module> module;

    Program() {
        std::string error;
        module = tmzhost::Module::load(TMZ_MODULE_FX, error);
        if (!module) die("cannot load " + std::string(TMZ_MODULE_FX) + ": " + error);
    }
};

Program* gProgram = nullptr;

// One effect instance drawing the host's input into the host's framebuffer, all four pictures set.
class Effect : public tmzbench::EffectInstance {
public:
    explicit Effect(Program& p)
        : EffectInstance(*p.module,
                         {uint32_t(gWidth), uint32_t(gHeight), uint32_t(gWidth), uint32_t(gHeight), p.host.input},
                         p.host.fbo, gWidth, gHeight) {
        for (size_t i = 0; i < 4; ++i) setImage(i, p.files.pictures[i]);
    }

    // Renders (waiting a little between frames, as a host does) until `ready` holds, at most 60 s.
    template <class Ready>
    void waitUntil(const char* what, Ready ready) {
        const double deadline = seconds() + 60.0;
        while (true) {
            process();
            if (ready()) return;
            if (seconds() > deadline) die(std::string("never saw ") + what);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

bool near(const uint8_t* p, const Rgb& want) {
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(want[c])) > 6) return false;
    return p[3] > 250;
}

// True when every picture's key colour shows on the row (the line's middle), i.e. all four
// pictures are uploaded and none is a placeholder any more.
bool allPicturesShow(const std::vector<uint8_t>& row) {
    for (const Rgb& key : kKeys) {
        bool found = false;
        for (size_t x = 0; x < row.size() && !found; x += 4) found = near(&row[x], key);
        if (!found) return false;
    }
    return true;
}

// The top row of slices has its line half a slice below the top (67.5 px at 1080p); the whole
// output's line is far from there, so tiles on that row mean the slice mesh is drawn.
bool sliceRowDrawn(const std::vector<uint8_t>& row) {
    int covered = 0;
    for (size_t x = 3; x < row.size(); x += 4) covered += row[x] > 0;
    return covered > gWidth / 8;
}

struct Scene {
    const char* name;
    std::vector<tmzbench::Setting> settings;
    bool eachSlice;
};

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"defaults", {}, false},
        {"rows3_pop_spin", {{"Rows", 3}, {"Pop", 1}, {"Spin", 45}}, false},
        // Many rows, every tile overlapping its neighbours: both reaches at their caps.
        {"rows24_overlap", {{"Rows", 24}, {"Row Gap", 0.2f}, {"Scale", 6}, {"Pop", 1}, {"Pop Scale", 6}}, false},
        {"each_slice_72", {{"Area", 1}}, true},
    };
    return all;
}

// The instance of a scene, steady: pictures loaded (seen with the defaults, where all four
// show on the line), then the scene's settings, the slice mesh in use, and a second of frames.
std::unique_ptr<Effect> steadyEffect(const Scene& scene) {
    auto fx = std::make_unique<Effect>(*gProgram);
    const Host& host = gProgram->host;
    fx->waitUntil("the four pictures", [&] { return allPicturesShow(host.row(gHeight / 2)); });
    fx->set(scene.settings);
    if (scene.eachSlice) {
        const int lineY = gHeight - gHeight / kSliceRows / 2;
        fx->waitUntil("the slice mesh", [&] { return sliceRowDrawn(host.row(lineY)); });
    }
    const double until = seconds() + 1.0;
    while (seconds() < until) {
        fx->process();
        glFinish();
    }
    return fx;
}

std::map<std::string, std::vector<double>> gRatios, gCpuRatios;  // per scene, one per repetition
std::vector<double> gCallMicros, gCopyCallMicros;                // thread CPU per call, one per repetition

// Frames of the heavier scenes take seconds on llvmpipe: each measurement runs for a time
// budget (within a minimum and maximum count) instead of a fixed count.
constexpr double kBudgetSeconds = 8.0;

struct FrameCost {
    double wall = 0.0;
    double cpu = 0.0;  // every thread of the process: the rasterizer's work whatever share of the machine it got
};

template <class Frame>
FrameCost timedFrame(Frame frame) {
    const double wall = seconds();
    const double cpu = processCpuSeconds();
    frame();
    glFinish();
    return {seconds() - wall, processCpuSeconds() - cpu};
}

bool moreSamples(size_t done, double started, size_t least, size_t most) {
    return done < least || (done < most && seconds() - started < kBudgetSeconds);
}

// Copies and scene frames alternate, C S C S ... C; each scene frame's ratio is against the mean
// of the copies either side of it. One benchmark iteration holds them all; its time is the
// median scene frame. The CPU ratio (all threads' CPU time, same brackets) shifts much less with
// other load on the machine than the wall ratio, which is the one the targets are about.
void BM_Scene(benchmark::State& state, const Scene* scene) {
    auto fx = steadyEffect(*scene);
    const Host& host = gProgram->host;
    const auto copy = [&] { return timedFrame([&] { host.copy(); }); };
    std::vector<double> copyTimes, sceneTimes, ratios, cpuRatios;
    for (auto _ : state) {
        const double started = seconds();
        FrameCost before = copy();
        copyTimes.push_back(before.wall);
        while (moreSamples(ratios.size(), started, 6, 200)) {
            const FrameCost frame = timedFrame([&] { fx->process(); });
            const FrameCost after = copy();
            sceneTimes.push_back(frame.wall);
            copyTimes.push_back(after.wall);
            ratios.push_back(frame.wall / (0.5 * (before.wall + after.wall)));
            cpuRatios.push_back(frame.cpu / (0.5 * (before.cpu + after.cpu)));
            before = after;
        }
        state.SetIterationTime(median(sceneTimes));
    }
    const double ratio = median(ratios);
    state.counters["ratio_to_copy"] = ratio;
    state.counters["ratio_p25"] = quantile(ratios, 0.25);
    state.counters["ratio_p75"] = quantile(ratios, 0.75);
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["copy_ms"] = median(copyTimes) * 1e3;
    state.counters["scene_ms"] = median(sceneTimes) * 1e3;
    state.counters["frames"] = static_cast<double>(ratios.size());
    gRatios[scene->name].push_back(ratio);
    gCpuRatios[scene->name].push_back(median(cpuRatios));
}

// The plugMain call of a steady defaults frame alone, without the GPU finish (done untimed
// after): thread CPU and wall time. The host's copy call is timed the same way, also right after
// a finish, since on llvmpipe the first GL work after a finish costs the calling thread driver
// time whoever does it.
void BM_PluginCall(benchmark::State& state) {
    auto fx = steadyEffect(scenes().front());
    const Host& host = gProgram->host;
    std::vector<double> cpu, wall, copyCpu;
    for (auto _ : state) {
        const double started = seconds();
        while (moreSamples(cpu.size(), started, 12, 300)) {
            const double wallStart = seconds();
            const double cpuStart = threadCpuSeconds();
            TMZ_COLLECT();
            fx->process();
            TMZ_COLLECT();
            cpu.push_back(threadCpuSeconds() - cpuStart);
            wall.push_back(seconds() - wallStart);
            glFinish();
            const double copyStart = threadCpuSeconds();
            host.copy();
            copyCpu.push_back(threadCpuSeconds() - copyStart);
            glFinish();
        }
        state.SetIterationTime(median(wall));
    }
    state.counters["cpu_us"] = median(cpu) * 1e6;
    state.counters["cpu_us_p90"] = quantile(cpu, 0.9) * 1e6;
    state.counters["wall_us"] = median(wall) * 1e6;
    state.counters["copy_cpu_us"] = median(copyCpu) * 1e6;
    state.counters["calls"] = static_cast<double>(cpu.size());
    gCallMicros.push_back(median(cpu) * 1e6);
    gCopyCallMicros.push_back(median(copyCpu) * 1e6);
}

std::string list(const std::vector<double>& values) {
    std::string out;
    char text[32];
    for (double v : values) {
        std::snprintf(text, sizeof text, "%s%.2f", out.empty() ? "" : " ", v);
        out += text;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* size = std::getenv("TMZ_FRAME_BENCH_SIZE")) {
        if (std::sscanf(size, "%dx%d", &gWidth, &gHeight) != 2 || gWidth < 16 || gHeight < 16)
            die("TMZ_FRAME_BENCH_SIZE wants WxH, e.g. 320x180");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Program program;
    gProgram = &program;
    for (const Scene& scene : scenes())
        benchmark::RegisterBenchmark(("BM_Scene/" + std::string(scene.name)).c_str(), BM_Scene, &scene)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PluginCall", BM_PluginCall)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d x %d on %s\n", gWidth, gHeight, program.host.context->renderer().c_str());
    for (const Scene& scene : scenes()) {
        const auto found = gRatios.find(scene.name);
        if (found == gRatios.end()) continue;
        std::printf("%-16s %6.2f x the copy%s, CPU %.2f x  (per repetition: %s)\n", scene.name,
                    median(found->second), scene.settings.empty() ? " (target <= 2.2)" : "",
                    median(gCpuRatios[scene.name]), list(found->second).c_str());
    }
    if (!gCallMicros.empty())
        std::printf("plugMain call of a steady defaults frame: %.0f us thread CPU, driver included; the host's copy "
                    "call %.0f us (per repetition: %s / %s)\n",
                    median(gCallMicros), median(gCopyCallMicros), list(gCallMicros).c_str(),
                    list(gCopyCallMicros).c_str());
    gProgram = nullptr;
    return 0;
}
