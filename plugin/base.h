// tmz::Base: what every plugin of the framework shares. A concrete plugin lists its parameters
// in its constructor (addParam, base_params.cpp) and draws in render(), which the frame skeleton
// (base.cpp) calls once a frame with the host's framebuffer bound; the background of a frame is
// a copy of a host texture or a clear (base_background.cpp).
#pragma once

#include "ffgl/plugin.h"
#include "gl/gl_helpers.h"
#include "plugin/frame_clock.h"
#include "plugin/param_table.h"

#include <string>
#include <vector>

namespace tmz {

class Base : public CFFGLPlugin {
public:
    Base();
    ~Base() override = default;

    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    const char* GetParameterDisplay(uint32_t index) override;
    FFResult SetFloatParameter(uint32_t index, float value) override;
    FFResult SetTextParameter(uint32_t index, const char* value) override;
    float GetFloatParameter(uint32_t index) override;
    const char* GetTextParameter(uint32_t index) override;
    FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) override;
    // The motion runs on the module's own clock: the host's tempo changes nothing.
    FFResult SetBeatInfo(float bpm, float barPhase) override;
    // Our export host's request (ffgl::kTmzFollowHostTime): from the next frame on, the host's
    // times drive the motion. A live host never asks, so its transport cannot stop the line.
    FFResult FollowHostTime() override;

    // Hooks of the concrete plugin.
    virtual bool createPrograms() = 0;
    virtual void releaseGL() = 0;
    virtual void render(ProcessOpenGLStruct* frame) = 0;
    virtual int requiredInputs() { return 0; }

    // Per-frame readers (render thread).
    float floatValue(int index) const { return params.floatValue(index); }
    int optionIndex(int index) const { return params.optionIndex(index); }
    std::string textValue(int index) const { return params.textValue(index); }
    bool takeEvent(int index) { return params.takeEvent(index); }

protected:
    // For the concrete plugin's constructor: lists the next parameter; returns its index.
    int addParam(ParamSpec spec);

    // Seconds the motion advances in the current frame.
    double frameSeconds() const { return frameDelta; }
    // The current frame's time on the motion's timeline: the sum of the frames' seconds on the
    // module's own clock; on the host's, its time taken exactly (frame k of an export at k / fps).
    double frameTime() const { return timeline; }
    // Whether the frames follow our export host's timeline instead of the module's own clock.
    bool followsHostTime() const { return followHostTime; }

    // Copies the picture of a host texture over the whole viewport, blending off.
    void blit(const ffgl::TextureStruct& texture);
    // Fills the viewport alone with one colour; the scissor test is off again afterwards.
    void clearViewport(float alpha);

private:
    // Binds the host's framebuffer and the saved viewport for the frame; resetGLState binds the
    // same pair again when the frame ends.
    void bindHostTarget(GLuint fbo);

    ParamTable params;

    // Frame state.
    Program blitProgram;
    GLint blitTextureAt = -1, blitMaxUVAt = -1;  // looked up once per build
    GLuint fullscreenVAO = 0;
    GLuint hostFBO = 0;
    bool glReady = false;
    double lastClock = -1.0;  // no frame yet
    double frameDelta = kFirstFrameSeconds;
    bool followHostTime = false;  // our export host asked for its timeline (ffgl::kTmzFollowHostTime)
    HostClock hostClock;
    double timeline = 0.0;
};

}  // namespace tmz
