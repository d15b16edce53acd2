// A frame's background, laid before the plugin draws: a copy of a host texture, or a clear.
#include "plugin/base.h"

#include "plugin/picture_extent.h"

namespace tmz {

void Base::blit(const ffgl::TextureStruct& texture) {
    glUseProgram(blitProgram.id);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(blitTextureAt, 0);
    const PictureExtent used =
        pictureExtent(texture.Width, texture.Height, texture.HardwareWidth, texture.HardwareHeight);
    glUniform2f(blitMaxUVAt, used.u, used.v);
    glBindTexture(GL_TEXTURE_2D, texture.Handle);
    glDisable(GL_BLEND);
    drawFullscreenTriangle(fullscreenVAO);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Base::clearViewport(float alpha) {
    // A clear ignores the viewport, and the host may hand a viewport smaller than its framebuffer.
    const FFGLViewportStruct& viewport = GetViewport();
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
              static_cast<GLsizei>(viewport.height));
    // Leaves the host's clear colour as it was.
    const GLfloat colour[4] = {0.0f, 0.0f, 0.0f, alpha};
    glClearBufferfv(GL_COLOR, 0, colour);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace tmz
