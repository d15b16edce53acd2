// The tile program on the GPU: built from the assembled GLSL with its uniforms looked up once,
// and a draw's GL state and uniforms set from a TileUniforms block. The module draws through it,
// and so does the reach test.
#pragma once

#include "gl/gl_helpers.h"
#include "plugin/tile_uniforms.h"

#include <array>

namespace tmz {

// The texture unit of the input video; the images of sources A..D take units 0..3.
constexpr int kVideoTextureUnit = 4;
static_assert(kVideoTextureUnit <= kLastTextureUnit, "resetGLState unbinds every unit the tile draw binds");

struct TileProgram {
    Program program;
    GLint lineAt = -1, sourceAt = -1, imagesAt = -1, videoAt = -1;

    bool build(const char* name);
    void release();
    // Everything the tile draw needs from GL: blend, program, clip distances, the images' and the
    // video's textures. resetGLState (after every frame) undoes exactly these.
    void bindDrawState(const std::array<GLuint, 4>& images, GLuint video) const;
    void setUniforms(const TileUniforms& uniforms) const;
};

}  // namespace tmz
