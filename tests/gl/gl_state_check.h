// The GL state a frame must hand back to the host (resetGLState's list): what is left different
// is described, empty when all is as the host set it. The frame tests and the soak both hold
// every frame to it.
#pragma once

#include "gl/gl_helpers.h"

#include <GL/glew.h>

#include <sstream>
#include <string>
#include <utility>

namespace tmztest {

inline std::string glStateFault(GLuint fbo, GLint width, GLint height) {
    std::ostringstream out;
    GLint v = -1;
    if (glIsEnabled(GL_BLEND)) out << "blend on; ";
    if (glIsEnabled(GL_CLIP_DISTANCE0) || glIsEnabled(GL_CLIP_DISTANCE1)) out << "clip distance on; ";
    if (glIsEnabled(GL_SCISSOR_TEST)) out << "scissor on; ";
    const std::pair<GLenum, GLint> blend[] = {{GL_BLEND_SRC_RGB, GL_ONE}, {GL_BLEND_DST_RGB, GL_ZERO},
                                              {GL_BLEND_SRC_ALPHA, GL_ONE}, {GL_BLEND_DST_ALPHA, GL_ZERO},
                                              {GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
                                              {GL_BLEND_EQUATION_ALPHA, GL_FUNC_ADD}};
    for (const auto& [name, want] : blend) {
        glGetIntegerv(name, &v);
        if (v != want) out << "blend " << std::hex << name << "=" << v << std::dec << "; ";
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    if (v != 0) out << "program " << v << "; ";
    glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    if (v != GL_TEXTURE0) out << "active unit " << (v - GL_TEXTURE0) << "; ";
    // Ends on unit 0 again.
    for (int unit = tmz::kLastTextureUnit; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
        if (v != 0) out << "unit " << unit << " texture " << v << "; ";
    }
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
    if (v != 0) out << "vertex array " << v << "; ";
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
    if (v != 0) out << "array buffer " << v << "; ";
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    if (static_cast<GLuint>(v) != fbo) out << "framebuffer " << v << " not " << fbo << "; ";
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[0] != 0 || vp[1] != 0 || vp[2] != width || vp[3] != height)
        out << "viewport " << vp[0] << "," << vp[1] << "," << vp[2] << "," << vp[3] << "; ";
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) out << "GL error " << std::hex << error << std::dec << "; ";
    return out.str();
}

}  // namespace tmztest
