/*
 * Builds the tile program from the two assembled tile stages, then sets its GL state and uniform
 * blocks for a draw. build must succeed first. bindDrawState makes the program current, and the
 * uniform calls in it and in setUniforms depend on that, so setUniforms comes after bindDrawState.
 */
#include "plugin/tile_program.h"

#include "plugin/shaders.h"

namespace tmz {

bool TileProgram::build(const char* name) {
    // On failure this returns false before any uniform lookup, so the locations keep the values
    // they already had.
    if (!program.build(glsl::assembleTileStage(glsl::kTileVertex), glsl::assembleTileStage(glsl::kTileFragment), name))
        return false;
    // Looked up once per build: a frame then sets uniforms without hashing names.
    lineAt = program.uniform("uLine");
    sourceAt = program.uniform("uSource");
    imagesAt = program.uniform("uImg");
    videoAt = program.uniform("uVideo");
    return true;
}

void TileProgram::release() { program.release(); }

void TileProgram::bindDrawState(const std::array<GLuint, 4>& images, GLuint video) const {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The source colour is taken as premultiplied: out = src + dst × (1 − srcAlpha), for colour
    // and alpha alike.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied over
    glUseProgram(program.id);
    // The vertex stage clips each area to the band of rows.
    glEnable(GL_CLIP_DISTANCE0);
    glEnable(GL_CLIP_DISTANCE1);
    for (GLint i = 0; i < 4; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, images[static_cast<size_t>(i)]);
    }
    static const GLint kImageUnits[4] = {0, 1, 2, 3};
    // glUniform applies to the current program, which is why it follows glUseProgram. The uImg
    // samplers read units 0..3, where the images were bound above.
    glUniform1iv(imagesAt, 4, kImageUnits);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kVideoTextureUnit));
    glBindTexture(GL_TEXTURE_2D, video);
    glUniform1i(videoAt, kVideoTextureUnit);
}

void TileProgram::setUniforms(const TileUniforms& u) const {
    // Counts are in vec4s. fillBlock sizes each block to whole vec4s, so size / 4 loses nothing.
    glUniform4fv(lineAt, static_cast<GLsizei>(u.line.size() / 4), u.line.data());
    glUniform4fv(sourceAt, static_cast<GLsizei>(u.sources.size() / 4), u.sources.data());
}

}  // namespace tmz
