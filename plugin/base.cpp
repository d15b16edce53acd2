#include "plugin/base.h"

#include "platform/platform.h"
#include "plugin/frame_clock.h"
#include "plugin/picture_extent.h"
#include "plugin/shaders.h"
#include "slices/watcher.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tmz {

namespace {

constexpr size_t kTextLimit = 8192;
constexpr int kLastTextureUnit = 7;

// Host floats reach integers clamped in double first: a stored 1e30 must not overflow.
int roundToInt(double value, double lo, double hi) {
    if (std::isnan(value)) return static_cast<int>(lo);
    return static_cast<int>(std::round(std::clamp(value, lo, hi)));
}

}  // namespace

Base::Base()
    : CFFGLPlugin(false),
      followHostTime(getEnv(kHostClockVariable) == "1"),
      lastHostTime(std::numeric_limits<double>::quiet_NaN()) {}

// ---- parameter table ----

int Base::addFloat(const std::string& name, float defaultValue, float minValue, float maxValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeStandard;
    spec.name = name;
    spec.defaultValue = defaultValue;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    return addParam(spec);
}

int Base::addInt(const std::string& name, int defaultValue, int minValue, int maxValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeInteger;
    spec.name = name;
    spec.defaultValue = static_cast<float>(defaultValue);
    spec.minValue = static_cast<float>(minValue);
    spec.maxValue = static_cast<float>(maxValue);
    spec.isInteger = true;
    return addParam(spec);
}

int Base::addBool(const std::string& name, bool defaultValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeBoolean;
    spec.name = name;
    spec.defaultValue = defaultValue ? 1.0f : 0.0f;
    return addParam(spec);
}

int Base::addEvent(const std::string& name) {
    ParamSpec spec;
    spec.type = ffgl::kTypeEvent;
    spec.name = name;
    return addParam(spec);
}

int Base::addOption(const std::string& name, const std::vector<std::string>& options, int defaultIndex) {
    ParamSpec spec;
    spec.type = ffgl::kTypeOption;
    spec.name = name;
    spec.options = options;
    spec.defaultValue = static_cast<float>(defaultIndex);
    spec.maxValue = static_cast<float>(options.empty() ? 0 : options.size() - 1);
    return addParam(spec);
}

int Base::addText(const std::string& name, const std::string& defaultText) {
    ParamSpec spec;
    spec.type = ffgl::kTypeText;
    spec.name = name;
    spec.defaultText = defaultText;
    return addParam(spec);
}

int Base::addFile(const std::string& name, const std::vector<std::string>& extensions) {
    ParamSpec spec;
    spec.type = ffgl::kTypeFile;
    spec.name = name;
    spec.extensions = extensions;
    return addParam(spec);
}

int Base::addParam(const ParamSpec& given) {
    ParamSpec spec = given;
    spec.group = currentGroup;
    const auto index = static_cast<uint32_t>(specs.size());
    switch (spec.type) {
        case ffgl::kTypeBoolean:
        case ffgl::kTypeEvent:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultValue > 0.5f);
            break;
        case ffgl::kTypeStandard:
        case ffgl::kTypeInteger:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultValue);
            SetParamRange(index, spec.minValue, spec.maxValue);
            break;
        case ffgl::kTypeOption:
            SetOptionParamInfo(index, spec.name.c_str(), static_cast<uint32_t>(spec.options.size()),
                               spec.defaultValue);
            for (size_t i = 0; i < spec.options.size(); ++i)
                SetParamElementInfo(index, static_cast<uint32_t>(i), spec.options[i].c_str(), static_cast<float>(i));
            break;
        case ffgl::kTypeFile:
            SetFileParamInfo(index, spec.name.c_str(), spec.extensions, "");
            break;
        default:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultText.c_str());
            break;
    }
    if (!spec.group.empty()) SetParamGroup(index, spec.group.c_str());
    values.push_back(spec.defaultValue);
    eventFlags.push_back(0);
    {
        std::lock_guard<std::mutex> lock(textMutex);
        texts.push_back(spec.defaultText);
    }
    specs.push_back(std::move(spec));
    return static_cast<int>(index);
}

FFResult Base::SetFloatParameter(uint32_t index, float value) {
    if (index >= specs.size() || !std::isfinite(value)) return FF_FAIL;
    if (specs[index].type == ffgl::kTypeEvent && value > 0.5f && values[index] <= 0.5f) eventFlags[index] = 1;
    values[index] = value;
    return FF_SUCCESS;
}

float Base::GetFloatParameter(uint32_t index) { return index < values.size() ? values[index] : 0.0f; }

FFResult Base::SetTextParameter(uint32_t index, const char* value) {
    if (index >= specs.size()) return FF_FAIL;
    std::string text = value != nullptr ? std::string(value) : std::string();
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    std::lock_guard<std::mutex> lock(textMutex);
    texts[index] = std::move(text);
    return FF_SUCCESS;
}

const char* Base::GetTextParameter(uint32_t index) {
    if (index >= specs.size()) return "";
    std::lock_guard<std::mutex> lock(textMutex);
    textReply = texts[index];
    return textReply.c_str();
}

const char* Base::GetParameterDisplay(uint32_t index) {
    if (index >= specs.size()) return "";
    const ParamSpec& spec = specs[index];
    switch (spec.type) {
        case ffgl::kTypeOption: {
            const char* name = spec.options.empty() ? "" : spec.options[static_cast<size_t>(optionIndex(static_cast<int>(index)))].c_str();
            std::snprintf(displayText, sizeof displayText, "%s", name);
            break;
        }
        case ffgl::kTypeFile:
        case ffgl::kTypeText:
            return GetTextParameter(index);
        default:
            if (spec.isInteger)
                std::snprintf(displayText, sizeof displayText, "%d",
                              roundToInt(values[index], static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
            else
                std::snprintf(displayText, sizeof displayText, "%.3f", static_cast<double>(values[index]));
            break;
    }
    return displayText;
}

float Base::floatValue(int index) const { return values[static_cast<size_t>(index)]; }

int Base::optionIndex(int index) const {
    const ParamSpec& spec = specs[static_cast<size_t>(index)];
    if (spec.options.empty()) return 0;
    return roundToInt(values[static_cast<size_t>(index)], 0.0, static_cast<double>(spec.options.size() - 1));
}

std::string Base::textValue(int index) const {
    std::lock_guard<std::mutex> lock(textMutex);
    return texts[static_cast<size_t>(index)];
}

bool Base::takeEvent(int index) {
    const bool fired = eventFlags[static_cast<size_t>(index)] != 0;
    eventFlags[static_cast<size_t>(index)] = 0;
    return fired;
}

FFResult Base::SetBeatInfo(float, float) { return FF_SUCCESS; }

// ---- frame pipeline ----

FFResult Base::InitGL(const FFGLViewportStruct* vp) {
    if (vp == nullptr) return FF_FAIL;
    if (!blitProgram.build(glsl::assemble(glsl::kFullscreenVertex), glsl::assemble(glsl::kCopyFragment), "copy"))
        return FF_FAIL;
    createEmptyVertexArray(fullscreenVAO);
    glReady = createPrograms();
    resetGLState(0, static_cast<GLint>(vp->x), static_cast<GLint>(vp->y), static_cast<GLsizei>(vp->width),
                 static_cast<GLsizei>(vp->height), kLastTextureUnit);
    if (glReady) {
        viewport = *vp;
        return FF_SUCCESS;
    }
    releaseGL();
    blitProgram.release();
    deleteVertexArray(fullscreenVAO);
    return FF_FAIL;
}

FFResult Base::DeInitGL() {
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
        if (frame->numInputTextures < static_cast<uint32_t>(needed) || frame->inputTextures == nullptr) return FF_FAIL;
        for (int i = 0; i < needed; ++i)
            if (frame->inputTextures[i] == nullptr) return FF_FAIL;
    }

    frameDelta = followHostTime ? advanceHostClock(lastHostTime, hostTime) : advanceFrameClock(lastClock, nowSeconds());

    SliceWatcher::instance().tick();

    hostFBO = frame->HostFBO;
    glBindFramebuffer(GL_FRAMEBUFFER, hostFBO);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
    FFResult drawn = FF_SUCCESS;
    try {
        render(frame);
    } catch (...) {
        drawn = FF_FAIL;  // the host still gets its GL state back
    }
    resetGLState(hostFBO, static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                 static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height), kLastTextureUnit);
    return drawn;
}

void Base::blit(const ffgl::TextureStruct& texture) {
    glUseProgram(blitProgram.id);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(blitProgram.uniform("uTex"), 0);
    const PictureExtent used =
        pictureExtent(texture.Width, texture.Height, texture.HardwareWidth, texture.HardwareHeight);
    glUniform2f(blitProgram.uniform("uMaxUV"), used.u, used.v);
    glBindTexture(GL_TEXTURE_2D, texture.Handle);
    glDisable(GL_BLEND);
    drawFullscreenTriangle(fullscreenVAO);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Base::clearViewport(float alpha) {
    // A clear ignores the viewport, and the host may hand a viewport smaller than its framebuffer.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
              static_cast<GLsizei>(viewport.height));
    // Leaves the host's clear colour as it was.
    const GLfloat colour[4] = {0.0f, 0.0f, 0.0f, alpha};
    glClearBufferfv(GL_COLOR, 0, colour);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace tmz
