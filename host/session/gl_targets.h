// The host's side of a frame in GL: the texture it feeds an effect and the framebuffer a module
// draws into. Used by the export, the plugin tests and the benchmarks, so that all of them give
// a module the same kind of target. A context must be current.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace tmzhost {

// An RGBA8 texture of `width` x `height` (rows bottom first), clamped at the edges, filtered by
// `filter`; `rgba` may be null for an undefined picture.
GLuint makeHostTexture(uint32_t width, uint32_t height, const void* rgba, GLint filter = GL_LINEAR);

// A colour texture and the framebuffer around it.
class HostFramebuffer {
public:
    HostFramebuffer(uint32_t width, uint32_t height);
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    GLuint id() const { return framebuffer_; }
    GLuint texture() const { return texture_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // GL_FRAMEBUFFER_COMPLETE when it can be drawn into.
    GLenum status() const { return status_; }
    // Binds it with a viewport over all of it.
    void bind() const;
    // Fills it with one colour (the framebuffer binding is left at 0).
    void clear(float r, float g, float b, float a) const;

private:
    uint32_t width_, height_;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    GLenum status_ = 0;
};

}  // namespace tmzhost
