// Drives a built module through plugMain as a host does, in a headless GL context.
#pragma once

#include "ffgl/abi.h"
#include "host/gl_context.h"
#include "host/module.h"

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
inline float asFloat(ffgl::FFMixed m) {
    float f;
    uint32_t bits = m.UIntValue;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::unique_ptr<tmzhost::Module> loadModule(const Build& build);

// One GL context for the whole test program.
tmzhost::GlContext& glContext();

// A colour target the tests render into, standing in for the host's framebuffer.
struct Target {
    GLuint fbo = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    Target(int w, int h);
    ~Target();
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
    uint32_t setFloat(uint32_t index, float value) const;
    uint32_t setText(uint32_t index, const char* text) const;
    uint32_t process(ffgl::ProcessOpenGLStruct& frame) const;

private:
    const tmzhost::Module& module_;
    void* id_ = nullptr;
};

}  // namespace tmztest
