// An export's cost per frame against the module's frame alone, at 1920 x 1080, in one run.
//
// The module's frame alone: the source module drawing frame k at k / fps into the host's
// framebuffer, each frame ended by glFinish, nothing read back. An export: `render` in-process,
// as the tool runs it (read-back through pixel buffers, the writer on its own thread, ffmpeg in
// its own process), for PNG frames, GIF (a 12-frame palette sample, then every frame once), WebP,
// MP4, HAP, HAP Q, ProRes and WebM. Its fixed costs (loading the module, compiling shaders,
// starting and closing ffmpeg's file) are taken out by timing a run of 1 + N frames and one of
// 1 frame: per frame = (T(1 + N) - T(1)) / N. Each round measures the module alone, then every
// format; a format's ratio in a round is against the mean of the module's figures before and
// after it, so that a change in load lands on both; the table gives the median of the rounds.
// Each figure twice: the wall clock, and the CPU time of this process and ffmpeg, which other
// work on the machine hardly moves.
// Everything is written in a folder of this run's own. Run it with nice on a shared machine and
// read the load it prints.
//
//   build/bench/bench/host/export_bench [frames] [rounds] [formats, e.g. "HAP,WebM"]
#include "ffgl/abi.h"
#include "host/support/console.h"
#include "host/session/gl_context.h"
#include "host/session/gl_targets.h"
#include "host/encode/image.h"
#include "host/encode/image_io.h"
#include "host/session/module.h"
#include "host/cli/tool.h"
#include "host/encode/writer_png.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdlib.h>  // mkdtemp
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kFps = 30.0;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "export_bench: %s\n", what.c_str());
    std::exit(1);
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds of CPU this process and its waited children (ffmpeg) have used: unlike the wall
// clock, hardly moved by what else the machine runs.
double cpuSeconds() {
    double total = 0.0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage use{};
        getrusage(who, &use);
        total += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    }
    return total;
}

// Wall and CPU seconds.
struct Cost {
    double wall = 0.0, cpu = 0.0;
};

struct Stopwatch {
    Clock::time_point start = Clock::now();
    double cpuStart = cpuSeconds();
    Cost read() const { return {since(start), cpuSeconds() - cpuStart}; }
};

std::string firstLine(const char* path, const char* key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (key == nullptr || line.compare(0, std::strlen(key), key) == 0) return line;
    return "";
}

// A picture of `side` pixels: a disc of `rgb` on transparent, so the tiles blend at their edges.
std::string writePicture(const fs::path& dir, const char* name, uint8_t r, uint8_t g, uint8_t b) {
    tmzhost::Image img;
    img.width = img.height = 512;
    img.rgba.assign(size_t(512) * 512 * 4, 0);
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            const double dx = x - 255.5, dy = y - 255.5;
            if (dx * dx + dy * dy > 250.0 * 250.0) continue;
            uint8_t* p = &img.rgba[(size_t(y) * 512 + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    std::string error;
    const fs::path file = dir / name;
    if (!tmzhost::writePngFile(file.u8string(), img, error)) die(error);
    return file.u8string();
}

std::vector<std::string> gSettings;

// The module's frames alone: seconds per frame over `frames` frames after it has loaded.
Cost moduleFrameCost(uint32_t frames) {
    std::string error;
    std::unique_ptr<tmzhost::Module> module = tmzhost::Module::load(TMZ_MODULE_SRC, error);
    if (!module) die(error);
    {
        std::unique_ptr<tmzhost::GlContext> context = tmzhost::GlContext::create(error);
        if (!context) die(error);
        tmzhost::HostFramebuffer target(kWidth, kHeight);
        const ffgl::Viewport viewport{0, 0, kWidth, kHeight};
        void* instance = module->plugMain(ffgl::kInstantiateGL, &viewport).PointerValue;
        if (module->plugMain(ffgl::kTmzFollowHostTime, 0u, instance).UIntValue != ffgl::kSuccess)
            die("the module cannot follow the host's time");
        const uint32_t count = module->plugMain(ffgl::kGetNumParameters, 0u).UIntValue;
        for (const std::string& s : gSettings) {
            const std::string name = s.substr(0, s.find('=')), value = s.substr(s.find('=') + 1);
            for (uint32_t i = 0; i < count; ++i) {
                const auto* n = static_cast<const char*>(module->plugMain(ffgl::kGetParameterName, i).PointerValue);
                if (n == nullptr || name != n) continue;
                ffgl::SetParameterStruct set{i, {}};
                const uint32_t type = module->plugMain(ffgl::kGetParameterType, i).UIntValue;
                if (type == ffgl::kTypeFile || type == ffgl::kTypeText)
                    set.newParameterValue.PointerValue = const_cast<char*>(value.c_str());
                else
                    set.newParameterValue = ffgl::fromFloat(std::stof(value));
                module->plugMain(ffgl::kSetParameter, &set, instance);
            }
        }
        ffgl::ProcessOpenGLStruct frame{0, nullptr, target.id()};
        auto draw = [&](double t) {
            target.bind();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            module->plugMain(ffgl::kSetTime, &t, instance);
            module->plugMain(ffgl::kProcessOpenGL, &frame, instance);
            glFinish();
        };
        // Until the pictures are on screen, as the export waits for them.
        for (int i = 0; i < 2000; ++i) {
            draw(0.0);
            bool pending = false;
            for (uint32_t p = 0; p < count; ++p)
                pending = pending || module->plugMain(ffgl::kTmzParameterPending, p, instance).UIntValue == ffgl::kTrue;
            if (!pending) break;
        }
        const Stopwatch watch;
        for (uint32_t k = 0; k < frames; ++k) draw(k / kFps);
        Cost perFrame = watch.read();
        perFrame.wall /= frames;
        perFrame.cpu /= frames;
        module->plugMain(ffgl::kDeinstantiateGL, 0u, instance);
        module->plugMain(ffgl::kDeinitialise, 0u);
        return perFrame;
    }
}

Cost exportCost(const fs::path& out, const char* codec, uint32_t frames, bool remove = true) {
    std::vector<std::string> args = {"render", TMZ_MODULE_SRC, "--out", out.u8string(), "--width",
                                     std::to_string(kWidth), "--height", std::to_string(kHeight), "--fps", "30",
                                     "--frames", std::to_string(frames)};
    if (*codec != '\0') args.insert(args.end(), {"--codec", codec});
    for (const std::string& s : gSettings) args.insert(args.end(), {"--set", s});
    std::ostringstream sink, err;
    const Stopwatch watch;
    if (tmzhost::runTool(args, sink, err) != tmzhost::kExitOk) die("render failed:\n" + err.str());
    const Cost cost = watch.read();
    if (remove) fs::remove_all(out);
    return cost;
}

// One frame's PNG encoding alone, best of a few: stb_image_write (what the PNG frames used
// before) and ours. Bytes to `sizes`.
void pngEncoders(const fs::path& dir, double& stbSeconds, double& ourSeconds, size_t sizes[2]) {
    const fs::path frames = dir / "png-frame";
    exportCost(frames, "", 1, false);
    tmzhost::Image frame;
    std::string error;
    if (!tmzhost::loadImageFile((frames / "frame-0000.png").u8string(), frame, error)) die(error);
    fs::remove_all(frames);
    stbSeconds = ourSeconds = 1e30;
    const fs::path file = dir / "stb.png";
    tmzhost::PngEncoder encoder;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point start = Clock::now();
        if (!tmzhost::writePngFile(file.u8string(), frame, error)) die(error);
        stbSeconds = std::min(stbSeconds, since(start));
        start = Clock::now();
        sizes[1] = encoder.encode(frame).size();
        ourSeconds = std::min(ourSeconds, since(start));
    }
    sizes[0] = static_cast<size_t>(fs::file_size(file));
    fs::remove(file);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A folder of this run's own, so that two runs never remove each other's files.
fs::path makeRunFolder() {
    std::string pattern = (fs::temp_directory_path() / "tmz-export-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) die("cannot make a folder in " + fs::temp_directory_path().string());
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (frames < 1 || rounds < 1) die("frames and rounds must be at least 1");
    const fs::path dir = makeRunFolder();
    const std::string loadBefore = firstLine("/proc/loadavg", nullptr);
    gSettings = {"Image A=" + writePicture(dir, "a.png", 230, 40, 40),
                 "Image B=" + writePicture(dir, "b.png", 40, 200, 60), "Speed=100", "Rows=3", "Alternate=1"};

    const struct {
        const char* label;
        const char* name;
        const char* codec;
    } formats[] = {{"PNG frames", "frames", ""},  {"GIF", "loop.gif", ""},        {"WebP", "loop.webp", ""},
                   {"MP4", "loop.mp4", ""},       {"HAP", "loop.mov", ""},        {"HAP Q", "hapq.mov", "hapq"},
                   {"ProRes", "prores.mov", "prores"}, {"WebM", "loop.webm", ""}};
    std::vector<Cost> baseline = {moduleFrameCost(frames)};
    std::vector<std::vector<Cost>> perFrame(std::size(formats));
    const std::string only = argc > 3 ? "," + std::string(argv[3]) + "," : std::string();
    auto chosen = [&](size_t f) { return only.empty() || only.find("," + std::string(formats[f].label) + ",") != std::string::npos; };
    for (int round = 0; round < rounds; ++round) {
        for (size_t f = 0; f < std::size(formats); ++f) {
            if (!chosen(f)) continue;
            const fs::path out = dir / formats[f].name;
            const Cost one = exportCost(out, formats[f].codec, 1);
            const Cost many = exportCost(out, formats[f].codec, 1 + frames);
            perFrame[f].push_back({(many.wall - one.wall) / frames, (many.cpu - one.cpu) / frames});
        }
        baseline.push_back(moduleFrameCost(frames));
    }
    double stbSeconds = 0.0, ourSeconds = 0.0;
    size_t pngBytes[2] = {0, 0};
    pngEncoders(dir, stbSeconds, ourSeconds, pngBytes);
    fs::remove_all(dir);

    std::printf("CPU: %s, %u logical cores\n", firstLine("/proc/cpuinfo", "model name").c_str(),
                std::thread::hardware_concurrency());
    std::printf("load average at the start: %s; at the end: %s\n", loadBefore.c_str(),
                firstLine("/proc/loadavg", nullptr).c_str());
    std::printf("%u frames of %ux%u, median of %d rounds\n", frames, kWidth, kHeight, rounds);
    auto medianOf = [](const std::vector<Cost>& v, double Cost::*figure) {
        std::vector<double> values;
        for (const Cost& c : v) values.push_back(c.*figure);
        return median(values);
    };
    std::printf("%-12s %9s %9s %7s %7s\n", "ms a frame", "wall", "CPU", "wall x", "CPU x");
    std::printf("%-12s %9.1f %9.1f\n", "module alone", medianOf(baseline, &Cost::wall) * 1e3,
                medianOf(baseline, &Cost::cpu) * 1e3);
    for (size_t f = 0; f < std::size(formats); ++f) {
        if (!chosen(f)) continue;
        std::vector<double> wallRatios, cpuRatios;
        for (size_t r = 0; r < size_t(rounds); ++r) {
            const Cost& c = perFrame[f][r];
            wallRatios.push_back(c.wall / ((baseline[r].wall + baseline[r + 1].wall) / 2.0));
            cpuRatios.push_back(c.cpu / ((baseline[r].cpu + baseline[r + 1].cpu) / 2.0));
        }
        std::printf("%-12s %9.1f %9.1f %6.2fx %6.2fx\n", formats[f].label, medianOf(perFrame[f], &Cost::wall) * 1e3,
                    medianOf(perFrame[f], &Cost::cpu) * 1e3, median(wallRatios), median(cpuRatios));
    }
    std::printf("one frame's PNG: stb_image_write %.1f ms, %zu bytes; libdeflate with Up %.1f ms, %zu bytes (%.1fx faster)\n",
                stbSeconds * 1e3, pngBytes[0], ourSeconds * 1e3, pngBytes[1], stbSeconds / ourSeconds);
    return 0;
}
