// tmz::Base: the parameter table and the frame skeleton shared by every plugin of the framework.
// A concrete plugin fills the table in its constructor and draws in render().
#pragma once

#include "ffgl/plugin.h"
#include "gl/gl_helpers.h"
#include "plugin/frame_clock.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tmz {

struct ParamSpec {
    uint32_t type = ffgl::kTypeStandard;
    std::string name;
    std::string group;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool isInteger = false;
    std::vector<std::string> options;
    std::string defaultText;
    std::vector<std::string> extensions;
};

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

    // Hooks of the concrete plugin.
    virtual bool createPrograms() = 0;
    virtual void releaseGL() = 0;
    virtual void render(ProcessOpenGLStruct* frame) = 0;
    virtual int requiredInputs() { return 0; }

    // Per-frame readers (render thread).
    float floatValue(int index) const;
    int optionIndex(int index) const;
    std::string textValue(int index) const;
    bool takeEvent(int index);

protected:
    int addFloat(const std::string& name, float defaultValue, float minValue, float maxValue);
    int addInt(const std::string& name, int defaultValue, int minValue, int maxValue);
    int addBool(const std::string& name, bool defaultValue);
    int addEvent(const std::string& name);
    int addOption(const std::string& name, const std::vector<std::string>& options, int defaultIndex);
    int addText(const std::string& name, const std::string& defaultText);
    int addFile(const std::string& name, const std::vector<std::string>& extensions);
    int addParam(const ParamSpec& spec);

    // Copies the picture of a host texture over the whole viewport, blending off.
    void blit(const ffgl::TextureStruct& texture);
    // Fills the viewport alone with one colour; the scissor test is off again afterwards.
    void clearViewport(float alpha);

    std::string currentGroup;

    // Frame state.
    Program blitProgram;
    GLuint fullscreenVAO = 0;
    GLuint hostFBO = 0;
    bool glReady = false;
    double lastClock = -1.0;  // no frame yet
    double frameDelta = kFirstFrameSeconds;
    const bool followHostTime;  // our export host asked for its timeline (kHostClockVariable)
    double lastHostTime;        // NaN: no frame yet

private:
    std::vector<ParamSpec> specs;
    std::vector<float> values;
    std::vector<uint8_t> eventFlags;
    std::vector<std::string> texts;
    mutable std::mutex textMutex;
    char displayText[64] = {};
    std::string textReply;
};

}  // namespace tmz
