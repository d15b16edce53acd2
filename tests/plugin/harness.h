// Drives a built module through plugMain as a host does, in a headless GL context.
#pragma once

#include "ffgl/abi.h"
#include "host/session/gl_context.h"
#include "host/session/gl_targets.h"
#include "host/session/module.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tmztest {

struct Build {
    const char* label;
    const char* path;
    bool effect;
};

// Both modules, as the test's CMake passes them.
const std::vector<Build>& builds();

inline uint32_t u32(ffgl::FFMixed m) { return m.UIntValue; }
inline uint64_t u64(ffgl::FFMixed m) {
    uint64_t v = 0;
    std::memcpy(&v, &m, sizeof v);
    return v;
}

std::unique_ptr<tmzhost::Module> loadModule(const Build& build);

// What a missing name maps to: an index every module refuses.
constexpr uint32_t kNoParam = 0xFFFFFFFFu;

// The index of the parameter called `name`, asked through plugMain (codes 4 and 5) as a host
// asks, so tests need not know where the two builds put it. A missing name fails the test and
// gives kNoParam.
uint32_t paramIndex(const tmzhost::Module& module, const char* name);

// One GL context for the whole test program.
tmzhost::GlContext& glContext();

// A colour target the tests render into: the host's own framebuffer, cleared to a marker
// colour the plugin must overwrite.
struct Target {
    std::unique_ptr<tmzhost::HostFramebuffer> framebuffer;  // after the context
    GLuint fbo = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    Target(int w, int h);
    std::array<uint8_t, 4> pixel(int x, int y) const;  // x, y from the bottom-left
};

// A host input texture: a picture of width x height inside a hardware size, filled by a function.
struct InputTexture {
    GLuint id = 0;
    ffgl::TextureStruct record{};
    InputTexture(int width, int height, int hwWidth, int hwHeight,
                 std::array<uint8_t, 4> (*colour)(int x, int y, bool padding));
    ~InputTexture();
};

// A host-side instance created with code 18.
class Instance {
public:
    Instance(const tmzhost::Module& module, uint32_t width, uint32_t height);
    ~Instance();
    bool ok() const { return id_ != nullptr; }
    void* id() const { return id_; }
    // Code 8 by index; each answers what plugMain answered (0 for success).
    uint32_t setFloat(uint32_t index, float value) const;
    uint32_t setText(uint32_t index, const char* text) const;
    // The same by parameter name (see paramIndex): set("Speed", 100), set("Background", 2)
    // for an option's third entry, setText("Slices", "1,3").
    uint32_t set(const char* name, float value) const;
    uint32_t setText(const char* name, const char* text) const;
    uint32_t process(ffgl::ProcessOpenGLStruct& frame) const;
    // Asks the instance to follow the host's time, as our export host does (ffgl::kTmzFollowHostTime).
    uint32_t followHostTime() const;
    // Code 20, then code 17.
    uint32_t processAt(double seconds, ffgl::ProcessOpenGLStruct& frame) const;

private:
    const tmzhost::Module& module_;
    void* id_ = nullptr;
};

// Both modules loaded, with the GL context current.
class BothModules : public ::testing::Test {
protected:
    void SetUp() override {
        glContext();
        fx = loadModule(builds()[0]);
        src = loadModule(builds()[1]);
        ASSERT_TRUE(fx && src);
    }
    std::unique_ptr<tmzhost::Module> fx, src;
};

}  // namespace tmztest
