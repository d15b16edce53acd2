// tmz::loadImage against stock stb_image decoding the same bytes (alternating in one loop, so
// both see the same machine), and the render-thread cost of the frames that upload a 2048 x 2048
// picture or advance a 2048 x 2048 animation against steady and plain frames, in a headless
// context.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/image_asset.h"
#include "assets/image_codec.h"
#include "gl/gl_helpers.h"
#include "host/session/gl_context.h"
#include "platform/platform.h"
#include "tests/assets/image_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

std::string benchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("tmz_image_bench_") + name)).string();
}

// A smooth picture with some noise, so that compressors have work to do, as with photos.
std::vector<uint8_t> picture(int width, int height, int channels) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(channels));
    uint32_t seed = 12345;
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            out[at++] = static_cast<uint8_t>(x * 255 / width + noise);
            if (channels > 1) out[at++] = static_cast<uint8_t>(y * 255 / height + noise);
            if (channels > 2) out[at++] = static_cast<uint8_t>(((x ^ y) & 0x7F) + noise);
            if (channels > 3) out[at++] = static_cast<uint8_t>(x % 512 < 256 ? 255 : 128 + noise);
        }
    }
    return out;
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

BenchFile saved(const char* name, std::vector<uint8_t> bytes) {
    BenchFile file{benchPath(name), std::move(bytes)};
    tmztest::writeFile(file.path, file.bytes);
    return file;
}

// A picture encoded and saved: a PNG, or a JPEG of the given quality.
BenchFile encoded(const char* name, int width, int height, int channels, int jpegQuality = 0) {
    std::vector<uint8_t> bytes;
    const auto pixels = picture(width, height, channels);
    if (jpegQuality > 0)
        stbi_write_jpg_to_func(appendBytes, &bytes, width, height, channels, pixels.data(), jpegQuality);
    else
        stbi_write_png_to_func(appendBytes, &bytes, width, height, channels, pixels.data(), width * channels);
    return saved(name, std::move(bytes));
}

const BenchFile& pngFile() {
    static const BenchFile file = encoded("4096.png", 4096, 4096, 4);
    return file;
}

const BenchFile& largeUploadFile() {
    static const BenchFile file = encoded("2048.png", 2048, 2048, 4);
    return file;
}

const BenchFile& jpegFile() {
    static const BenchFile file = encoded("3000x2000.jpg", 3000, 2000, 3, 90);
    return file;
}

const BenchFile& gifFile() {
    static const BenchFile file = [] {
        // 100 frames of 480 x 360: whole frames and small patches, kept between frames.
        std::vector<tmztest::Rgb> palette;
        for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        const auto noise = picture(480, 360, 1);
        std::vector<tmztest::GifFrame> frames;
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0) {
                tmztest::GifFrame whole = tmztest::gifRect(0, 0, 480, 360, 0, 4);
                for (size_t p = 0; p < whole.indices.size(); ++p) whole.indices[p] = uint8_t(noise[p] + i);
                frames.push_back(whole);
            } else {
                frames.push_back(tmztest::gifRect((i * 37) % 400, (i * 23) % 300, 80, 60, uint8_t(i), 4));
            }
        }
        return saved("100.gif", tmztest::makeGif(480, 360, palette, frames));
    }();
    return file;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the process, all threads: the share of a frame that other programs on a busy
// machine cannot stretch.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One iteration decodes with both, in alternating order; the manual time is ours.
template <class Baseline>
void compareWithStb(benchmark::State& state, const BenchFile& file, Baseline baseline) {
    double ours = 0, stock = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        double oursNow = 0, stockNow = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst) {
                const auto start = Clock::now();
                auto image = tmz::loadImage(file.path, tmz::kImageMaxSide, tmz::kImageFrameBudget);
                oursNow = seconds(Clock::now() - start);
                if (!image->ok) state.SkipWithError(image->error.c_str());
            } else {
                stockNow = baseline(file.bytes);
            }
        }
        ours += oursNow;
        stock += stockNow;
        state.SetIterationTime(oursNow);
    }
    state.counters["stb_ms"] = stock * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = stock > 0 ? ours / stock : 0.0;
}

double stockStill(const std::vector<uint8_t>& bytes) {
    int w = 0, h = 0, comp = 0;
    const auto start = Clock::now();
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    const double took = seconds(Clock::now() - start);
    stbi_image_free(pixels);
    return took;
}

double stockGif(const std::vector<uint8_t>& bytes) {
    int w = 0, h = 0, frames = 0, comp = 0;
    int* delays = nullptr;
    const auto start = Clock::now();
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), int(bytes.size()), &delays, &w, &h, &frames, &comp, 4);
    const double took = seconds(Clock::now() - start);
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return took;
}

void BM_LoadPng4096(benchmark::State& state) { compareWithStb(state, pngFile(), stockStill); }
void BM_LoadJpeg3000x2000(benchmark::State& state) { compareWithStb(state, jpegFile(), stockStill); }
void BM_LoadGif100Frames(benchmark::State& state) { compareWithStb(state, gifFile(), stockGif); }

BENCHMARK(BM_LoadPng4096)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_LoadJpeg3000x2000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadGif100Frames)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- Render thread -------------------------------------------------------------------------

// A frame as the plugin spends it on its image: request, update, then one full-screen draw of
// the slot's texture into a 1920 x 1080 target; glFinish so the driver's work is counted.
class FrameRig {
public:
    FrameRig() {
        std::string error;
        context_ = tmzhost::GlContext::create(error).release();  // lives until the process ends
        if (context_ == nullptr) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            return;
        }
        program_.build(
            "#version 410 core\nout vec2 vUV;\nvoid main() {\n"
            "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
            "  vUV = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n",
            "#version 410 core\nin vec2 vUV;\nuniform sampler2D uImage;\nout vec4 color;\n"
            "void main() { color = texture(uImage, vUV); }\n",
            "bench");
        tmz::createEmptyVertexArray(vao_);
        target_.create(1920, 1080, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, true, false);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_.id, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    bool ready() const { return context_ != nullptr && program_.id != 0; }

    struct Times {
        double slot;     // request and update, finished by the GL
        double frame;    // the slot plus the draw
        double slotCpu;  // processor time of the slot's share, over all threads (the GL's too)
        double cpu;      // processor time of the whole frame
    };

    Times frame(tmz::ImageAsset& slot, const std::string& text, double dtSeconds = 1.0 / 60.0) {
        const double cpuStart = processSeconds();
        const auto start = Clock::now();
        slot.request(text, tmz::kImageMaxSide);
        slot.update(dtSeconds, false);
        glFinish();
        const auto updated = Clock::now();
        const double cpuUpdated = processSeconds();
        draw(slot.textureId());
        return {seconds(updated - start), seconds(Clock::now() - start), cpuUpdated - cpuStart,
                processSeconds() - cpuStart};
    }

    // The yardstick: a 1080p picture copied to the 1080p target, nothing else.
    Times plainFrame() {
        if (plain_.id == 0) {
            const std::vector<uint8_t> rgba = picture(1920, 1080, 4);
            plain_.create(1920, 1080, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data(), true, false);
            glFinish();
        }
        const double cpuStart = processSeconds();
        const auto start = Clock::now();
        draw(plain_.id);
        return {0.0, seconds(Clock::now() - start), 0.0, processSeconds() - cpuStart};
    }

    std::string renderer() const { return context_ != nullptr ? context_->renderer() : std::string(); }

private:
    void draw(GLuint texture) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, 1920, 1080);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program_.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(program_.uniform("uImage"), 0);
        tmz::drawFullscreenTriangle(vao_);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }

    tmzhost::GlContext* context_ = nullptr;
    tmz::Program program_;
    tmz::Texture target_;
    tmz::Texture plain_;
    GLuint vao_ = 0;
    GLuint fbo_ = 0;
};

FrameRig& rig() {
    static FrameRig* instance = new FrameRig;  // GL objects stay with the context
    return *instance;
}

void frameCounters(benchmark::State& state, std::vector<double> times, const char* prefix) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters[std::string(prefix) + "median_ms"] = times[times.size() / 2] * 1000.0;
    state.counters[std::string(prefix) + "worst_ms"] = times.back() * 1000.0;
}

// Frames from the request until the picture is on screen (the worker decodes meanwhile). The
// slot's own share is split into the band frames and the swap frame (which builds the mipmaps).
void BM_FramesDuringLoad(benchmark::State& state) {
    if (!rig().ready()) return state.SkipWithError("no GL context");
    const std::string path = largeUploadFile().path;
    tmz::ImageAsset slot;
    std::vector<double> frames, uploadFrames, bandSlot, swapSlot;
    for (auto _ : state) {
        slot.release();
        const auto start = Clock::now();
        for (;;) {
            const bool wasUploading = slot.uploading();
            const FrameRig::Times took = rig().frame(slot, path);
            frames.push_back(took.frame);
            const bool swapped = slot.textureId() != 0;
            if (wasUploading || slot.uploading() || swapped) uploadFrames.push_back(took.frame);
            if (swapped) {
                swapSlot.push_back(took.slot);
                break;
            }
            if (slot.uploading()) bandSlot.push_back(took.slot);
        }
        state.SetIterationTime(seconds(Clock::now() - start));
    }
    frameCounters(state, frames, "frame_");
    frameCounters(state, uploadFrames, "upload_frame_");
    frameCounters(state, bandSlot, "band_slot_");
    frameCounters(state, swapSlot, "swap_slot_");
    state.counters["upload_frames"] = double(uploadFrames.size()) / double(state.iterations());
    slot.release();
}

void BM_SteadyFrames(benchmark::State& state) {
    if (!rig().ready()) return state.SkipWithError("no GL context");
    const std::string path = largeUploadFile().path;
    tmz::ImageAsset slot;
    while (slot.textureId() == 0) rig().frame(slot, path);
    std::vector<double> frames, slotTimes;
    for (auto _ : state) {
        const FrameRig::Times took = rig().frame(slot, path);
        frames.push_back(took.frame);
        slotTimes.push_back(took.slot);
        state.SetIterationTime(took.frame);
    }
    frameCounters(state, frames, "frame_");
    frameCounters(state, slotTimes, "slot_");
    slot.release();
}

// Medians in milliseconds of the wall-clock and processor time of a set of frames (or of the
// slot's share of them).
struct FrameKind {
    std::vector<double> wall, cpu;
    void add(const FrameRig::Times& t) {
        wall.push_back(t.frame);
        cpu.push_back(t.cpu);
    }
    void addSlot(const FrameRig::Times& t) {
        wall.push_back(t.slot);
        cpu.push_back(t.slotCpu);
    }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] * 1000.0;
    }
    double wallMs() const { return median(wall); }
    double cpuMs() const { return median(cpu); }
};

// A 2048 x 2048 animation of three frames, 100 ms each, decoded as the worker would: either
// every frame a new whole picture, or one picture with a 256 x 256 patch that moves.
std::shared_ptr<tmz::Image> animation(bool whole) {
    std::vector<tmztest::Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    const auto noise = picture(2048, 2048, 1);
    std::vector<tmztest::GifFrame> frames;
    for (int i = 0; i < 3; ++i) {
        if (whole || i == 0) {
            tmztest::GifFrame f = tmztest::gifRect(0, 0, 2048, 2048, 0, 10);
            for (size_t p = 0; p < f.indices.size(); ++p) f.indices[p] = uint8_t(noise[p] + 40 * i);
            frames.push_back(f);
        } else {
            frames.push_back(tmztest::gifRect(300 * i, 200 * i, 256, 256, uint8_t(60 * i), 10));
        }
    }
    const auto bytes = tmztest::makeGif(2048, 2048, palette, frames);
    return tmz::decodeImage(bytes.data(), bytes.size(), whole ? "whole.gif" : "patch.gif", tmz::kImageMaxSide,
                            tmz::kImageFrameBudget, tmz::kImageDecodeBudget);
}

// Hands a decoded image to a slot as a finished load would.
void deliver(tmz::ImageAsset& slot, const std::shared_ptr<tmz::Image>& image) { slot.deliver(image); }

// All in one loop, so that every figure sees the same machine: a plain 1080p copy (the
// yardstick); a steady frame showing a 2048 x 2048 still; a frame in which a 2048 x 2048
// animation advances (every frame new, or a patch moving; the advance is the slot's share); and
// a new upload of the still over the one shown: the frame that collects it and begins, the band
// frames and the swap. Every second upload finds fresh memory (malloc_trim hands freed pages
// back, as happens in a host between loads that are minutes apart), the others the pages of
// the upload before. Each timed frame ends in glFinish. Figures are medians, as wall-clock and
// as processor time of all threads (steadier when the machine is shared); ratios of medians.
void BM_SwapAndAdvance(benchmark::State& state) {
    if (!rig().ready()) return state.SkipWithError("no GL context");
    state.SetLabel(rig().renderer());
    auto still = tmz::loadImage(largeUploadFile().path, tmz::kImageMaxSide, tmz::kImageFrameBudget);
    auto whole = animation(true), patch = animation(false);
    if (!still->ok || !whole->ok || !patch->ok) return state.SkipWithError("decode failed");
    tmz::ImageAsset steadySlot, wholeSlot, patchSlot, swapSlot;
    for (tmz::ImageAsset* slot : {&steadySlot, &wholeSlot, &patchSlot, &swapSlot}) {
        deliver(*slot, slot == &wholeSlot ? whole : slot == &patchSlot ? patch : still);
        while (slot->textureId() == 0) rig().frame(*slot, slot->requestedPath(), 0.0);
    }
    FrameKind plain, steady, advanceWhole, advancePatch, band, begin[2], swap[2];
    bool fresh = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        plain.add(rig().plainFrame());
        steady.add(rig().frame(steadySlot, steadySlot.requestedPath()));
        advanceWhole.addSlot(rig().frame(wholeSlot, wholeSlot.requestedPath(), 0.1));
        advancePatch.addSlot(rig().frame(patchSlot, patchSlot.requestedPath(), 0.1));
        fresh = !fresh;
        if (fresh) malloc_trim(0);
        deliver(swapSlot, still);
        for (FrameKind* kind = &begin[fresh];; kind = &band) {
            const FrameRig::Times took = rig().frame(swapSlot, swapSlot.requestedPath());
            (swapSlot.uploading() ? *kind : swap[fresh]).add(took);
            if (!swapSlot.uploading()) break;
        }
        state.SetIterationTime(seconds(Clock::now() - start));
    }
    const auto put = [&state](const std::string& name, const FrameKind& kind, const FrameKind* base,
                              const char* baseName) {
        state.counters[name + "_ms"] = kind.wallMs();
        state.counters[name + "_cpu_ms"] = kind.cpuMs();
        if (base == nullptr) return;
        state.counters[name + "_per_" + baseName] = kind.wallMs() / base->wallMs();
        state.counters[name + "_per_" + baseName + "_cpu"] = kind.cpuMs() / base->cpuMs();
    };
    put("plain", plain, nullptr, "");
    put("steady", steady, &plain, "plain");
    put("advance_whole", advanceWhole, &plain, "plain");
    put("advance_patch", advancePatch, &plain, "plain");
    put("band", band, &steady, "steady");
    put("begin_fresh", begin[1], &steady, "steady");
    put("begin_recycled", begin[0], &steady, "steady");
    put("swap_fresh", swap[1], &steady, "steady");
    put("swap_recycled", swap[0], &steady, "steady");
    for (tmz::ImageAsset* slot : {&steadySlot, &wholeSlot, &patchSlot, &swapSlot}) slot->release();
}

BENCHMARK(BM_FramesDuringLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_SteadyFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SwapAndAdvance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Files are made before timing starts (and land in the page cache).
    pngFile();
    jpegFile();
    gifFile();
    largeUploadFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"4096.png", "3000x2000.jpg", "100.gif", "2048.png"}) {
        std::error_code ignored;
        std::filesystem::remove(benchPath(name), ignored);
    }
    return 0;
}
