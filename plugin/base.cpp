// The frame skeleton: GL set-up and teardown, and each frame's clock, host framebuffer, the
// plugin's render and the hand-back of GL.
#include "plugin/base.h"

#include "platform/platform.h"
#include "plugin/frame_clock.h"
#include "plugin/shaders.h"


namespace tmz {

Base::Base() : CFFGLPlugin(false) {}

FFResult Base::SetBeatInfo(float, float) { return FF_SUCCESS; }

FFResult Base::FollowHostTime() {
    followHostTime = true;
    return FF_SUCCESS;
}

FFResult Base::InitGL(const FFGLViewportStruct* vp) {
    if (vp == nullptr) return FF_FAIL;
    // The copy program and the empty vertex array serve blit() for every plugin, and they are made
    // before the plugin's own programs.
    if (!blitProgram.build(glsl::assemble(glsl::kFullscreenVertex), glsl::assemble(glsl::kCopyFragment), "copy"))
        return FF_FAIL;
    blitTextureAt = blitProgram.uniform("uTex");
    blitMaxUVAt = blitProgram.uniform("uMaxUV");
    createEmptyVertexArray(fullscreenVAO);
    glReady = createPrograms();
    // GL goes back to the host bound to framebuffer 0 and the given viewport, whether or not
    // createPrograms succeeded.
    resetGLState(0, static_cast<GLint>(vp->x), static_cast<GLint>(vp->y), static_cast<GLsizei>(vp->width),
                 static_cast<GLsizei>(vp->height));
    if (glReady) {
        SetViewport(*vp);
        return FF_SUCCESS;
    }
    // On failure the plugin's hook runs here, freeing whatever createPrograms built; DeInitGL then
    // skips it because glReady is false.
    releaseGL();
    blitProgram.release();
    deleteVertexArray(fullscreenVAO);
    return FF_FAIL;
}

FFResult Base::DeInitGL() {
    // releaseGL runs only after a successful InitGL, since a failed InitGL has already run it.
    if (glReady) releaseGL();
    glReady = false;
    blitProgram.release();
    deleteVertexArray(fullscreenVAO);
    return FF_SUCCESS;
}

FFResult Base::ProcessOpenGL(ProcessOpenGLStruct* frame) {
    if (!glReady || frame == nullptr) return FF_FAIL;
    const int needed = requiredInputs();
    if (needed > 0) {
        // A plugin that needs inputs fails the frame when the host hands over fewer textures than
        // it needs or any null one.
        if (frame->numInputTextures < static_cast<uint32_t>(needed) || frame->inputTextures == nullptr) return FF_FAIL;
        for (int i = 0; i < needed; ++i)
            if (frame->inputTextures[i] == nullptr) return FF_FAIL;
    }

    const double previous = timeline;
    // On host time, frameDelta is the timeline's change, which is 0 on the first frame and after a
    // seek. On the module's own clock it is the clamped gap since the last frame, 1/60 s for the
    // first.
    if (followHostTime) {
        timeline = advanceHostClock(hostClock, GetHostTime(), timeline);
        frameDelta = timeline - previous;
    } else {
        frameDelta = advanceFrameClock(lastClock, nowSeconds());
        timeline += frameDelta;
    }

    bindHostTarget(frame->HostFBO);
    FFResult drawn = FF_SUCCESS;
    try {
        render(frame);
    } catch (...) {
        drawn = FF_FAIL;  // the host still gets its GL state back
    }
    const FFGLViewportStruct& viewport = GetViewport();
    resetGLState(hostFBO, static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                 static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    return drawn;
}

void Base::bindHostTarget(GLuint fbo) {
    hostFBO = fbo;
    const FFGLViewportStruct& viewport = GetViewport();
    glBindFramebuffer(GL_FRAMEBUFFER, hostFBO);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
}

}  // namespace tmz
