/*
 * Creates the GL objects the host hands to modules: RGBA8 textures filled from memory, and a
 * framebuffer with one such texture as its colour attachment. Both need a current context. The
 * framebuffer records its completeness instead of failing, and clear leaves the framebuffer
 * binding at 0.
 */
#include "host/session/gl_targets.h"

namespace tmzhost {

GLuint makeHostTexture(uint32_t width, uint32_t height, const void* rgba, GLint filter) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // Binds on unit 0 and unbinds at the end, so unit 0 is left with no 2D texture.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // RGBA8 rows are always multiples of 4 bytes, so an alignment of 4 reads them tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

HostFramebuffer::HostFramebuffer(uint32_t width, uint32_t height) : width_(width), height_(height) {
    // With null pixels the texture's contents stay undefined until something draws into it.
    texture_ = makeHostTexture(width, height, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // Only stored: callers compare status() with GL_FRAMEBUFFER_COMPLETE before drawing.
    status_ = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

HostFramebuffer::~HostFramebuffer() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void HostFramebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
}

void HostFramebuffer::clear(float r, float g, float b, float a) const {
    bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    // Unbinds so that later draws do not land in this framebuffer by accident.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace tmzhost
