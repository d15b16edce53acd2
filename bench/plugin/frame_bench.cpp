// The cost of a whole effect frame through plugMain with "Background" "Video" (the frame
// skeleton plus its copy), against the host copying the same input into its framebuffer itself
// with one full-viewport draw. Both at 1920 x 1080 in the same run; medians of single frames.
#include "ffgl/abi.h"
#include "host/gl_context.h"
#include "host/module.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
std::map<std::string, std::vector<double>> gFrameSeconds;

struct Scene {
    std::unique_ptr<tmzhost::GlContext> context;
    GLuint target = 0, fbo = 0, input = 0;
    Scene() {
        std::string error;
        context = tmzhost::GlContext::create(error);
        if (!context) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::exit(1);
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, kWidth, kHeight);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void timeFrames(benchmark::State& state, const char* name, const std::function<void()>& frame) {
    auto& samples = gFrameSeconds[name];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        samples.push_back(took.count());
        state.SetIterationTime(took.count());
    }
}

GLuint compile(GLenum stage, const char* text) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

void BM_HostCopy(benchmark::State& state) {
    Scene& sc = scene();
    const char* vs = "#version 410 core\nout vec2 uv; void main() { vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, "
                     "gl_VertexID == 2 ? 3.0 : -1.0); uv = c * 0.5 + 0.5; gl_Position = vec4(c, 0.0, 1.0); }\n";
    const char* fs = "#version 410 core\nuniform sampler2D t; in vec2 uv; out vec4 o; void main() { o = texture(t, uv); }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    timeFrames(state, "host copy", [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, sc.fbo);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sc.input);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

void BM_EffectFrame(benchmark::State& state) {
    Scene& sc = scene();
    std::string error;
    auto module = tmzhost::Module::load(TMZ_MODULE_FX, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    ffgl::Viewport vp{0, 0, kWidth, kHeight};
    void* instance = module->plugMain(ffgl::kInstantiateGL, &vp).PointerValue;
    float video = 0.0f;  // "Background" = "Video"
    uint32_t bits;
    std::memcpy(&bits, &video, sizeof bits);
    ffgl::SetParameterStruct set{24, ffgl::fromUInt(bits)};
    module->plugMain(ffgl::kSetParameter, &set, instance);
    ffgl::TextureStruct texture{kWidth, kHeight, kWidth, kHeight, sc.input};
    ffgl::TextureStruct* inputs[] = {&texture};
    ffgl::ProcessOpenGLStruct frame{1, inputs, sc.fbo};
    timeFrames(state, "effect frame", [&] { module->plugMain(ffgl::kProcessOpenGL, &frame, instance); });
    module->plugMain(ffgl::kDeinstantiateGL, 0u, instance);
}

BENCHMARK(BM_HostCopy)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double host = median(gFrameSeconds["host copy"]);
    const double effect = median(gFrameSeconds["effect frame"]);
    std::printf("\nmedian frame at %dx%d: host copy %.3f ms, effect frame %.3f ms\n", kWidth, kHeight, host * 1e3,
                effect * 1e3);
    std::printf("effect frame / host copy: %.3f (target: within 1.2)\n", host > 0 ? effect / host : 0.0);
    return 0;
}
