// An OpenGL 4.1 core context without a window: EGL surfaceless on Linux, WGL through a hidden
// window on Windows. Made current on the creating thread; the host's own GL calls go through
// GLEW, loaded here.
#pragma once

#include <memory>
#include <string>

namespace tmzhost {

class GlContext {
public:
    // Null on failure, with the reason in `error`.
    static std::unique_ptr<GlContext> create(std::string& error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();
    std::string renderer() const;  // GL_RENDERER / GL_VERSION, for messages

    struct Impl;

private:
    GlContext() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tmzhost
