/*
 * Implements the parameter table and the default instance behaviour declared in the header. Every
 * CFFGLPluginManager setter reaches its entry through slot(), which grows the vector on demand, so
 * a plugin may describe parameters in any order and later setters refine an entry an earlier one
 * created. CFFGLPlugin answers each host callback with a fixed success, failure or empty value
 * until a plugin overrides it. It records what the host last sent, and keeps the connection flag
 * around the overridable Connect and Disconnect hooks.
 */
#include "ffgl/plugin.h"

#include <cstring>

const FFGLParamInfo* CFFGLPluginManager::GetParamInfo(uint32_t index) const {
    // The pointer aims into params_, so a later setter that grows the table through slot() can
    // leave it dangling; an index at or past the count gives null.
    return index < params_.size() ? &params_[index] : nullptr;
}

FFGLParamInfo& CFFGLPluginManager::slot(uint32_t index) {
    // Grows the table to index + 1 default entries, so the gaps keep the standard type and an
    // empty name; the index is widened to size_t before the + 1.
    if (index >= params_.size()) params_.resize(static_cast<size_t>(index) + 1);
    return params_[index];
}

namespace {
void copyName(char (&field)[32], const char* name) {
    // Clears all 32 bytes first, then copies at most 31 characters, so the field is always
    // NUL-terminated and zero-padded; a longer name is cut at 31 and a null name leaves it empty.
    std::memset(field, 0, sizeof field);
    if (name != nullptr) std::strncpy(field, name, sizeof field - 1);
}
}  // namespace

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type, float defaultValue) {
    FFGLParamInfo& p = slot(index);
    copyName(p.name, name);
    p.type = type;
    p.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type, bool defaultValue) {
    SetParamInfo(index, name, type, defaultValue ? 1.0f : 0.0f);
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type, const char* defaultText) {
    // A text parameter gets a zero float default, and its text is kept apart; a null text becomes
    // the empty string.
    SetParamInfo(index, name, type, 0.0f);
    slot(index).defaultText = defaultText != nullptr ? defaultText : "";
}

void CFFGLPluginManager::SetOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                                            float defaultValue) {
    SetParamInfo(index, name, ffgl::kTypeOption, defaultValue);
    // Replaces any earlier elements with elementCount blank ones, so SetParamElementInfo calls
    // must come after this one or their entries are lost.
    slot(index).elements.assign(elementCount, FFGLParamInfo::Element{"", 0.0f});
}

void CFFGLPluginManager::SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value) {
    FFGLParamInfo& p = slot(index);
    // An element number past the current count grows the list instead of failing.
    if (element >= p.elements.size()) p.elements.resize(static_cast<size_t>(element) + 1);
    p.elements[element] = {name != nullptr ? name : "", value};
}

void CFFGLPluginManager::SetParamRange(uint32_t index, float minValue, float maxValue) {
    FFGLParamInfo& p = slot(index);
    p.hasRange = true;
    p.minValue = minValue;
    p.maxValue = maxValue;
}

void CFFGLPluginManager::SetFileParamInfo(uint32_t index, const char* name, const std::vector<std::string>& extensions,
                                          const char* defaultPath) {
    // Goes through the text overload, so the default path lands in defaultText.
    SetParamInfo(index, name, ffgl::kTypeFile, defaultPath);
    slot(index).extensions = extensions;
}

void CFFGLPluginManager::SetParamGroup(uint32_t index, const char* group) {
    slot(index).group = group != nullptr ? group : "";
}

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : topLeftSupported_(supportTopLeftTextureOrientation) {}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct*) { return FF_SUCCESS; }
FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }
const char* CFFGLPlugin::GetParameterDisplay(uint32_t) { return ""; }
FFResult CFFGLPlugin::SetFloatParameter(uint32_t, float) { return FF_FAIL; }
FFResult CFFGLPlugin::SetTextParameter(uint32_t, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(uint32_t) { return 0.0f; }
const char* CFFGLPlugin::GetTextParameter(uint32_t) { return ""; }
FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::SetTime(double seconds) {
    hostTime_ = seconds;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetBeatInfo(float, float) { return FF_SUCCESS; }

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName_ = name != nullptr ? name : "";
    hostVersion_ = version != nullptr ? version : "";
}

void CFFGLPlugin::SetSampleRate(uint32_t rate) { sampleRate_ = rate; }

FFResult CFFGLPlugin::GetInputStatus(uint32_t index) {
    // The index is widened to int64_t so that it is compared as a number against the int maximum;
    // with a maximum of 2, index 1 gives 1 and index 2 gives FF_FAIL.
    return static_cast<int64_t>(index) < GetMaxInputs() ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName() { return nullptr; }
FFResult CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::GetParameterPending(uint32_t) { return FF_FAIL; }
const char* CFFGLPlugin::GetParameterFailure(uint32_t) { return nullptr; }
FFResult CFFGLPlugin::FollowHostTime() { return FF_FAIL; }

FFResult CFFGLPlugin::HostConnect() {
    // The flag is set before the hook runs and stays set whatever Connect returns.
    connected_ = true;
    return Connect();
}

FFResult CFFGLPlugin::HostDisconnect() {
    connected_ = false;
    return Disconnect();
}

void CFFGLPlugin::ConnectBeforeFrame() {
    // Runs the hook at most once until a disconnect; its result is ignored.
    if (connected_) return;
    Connect();
    connected_ = true;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* vp) {
    // A null viewport is refused and the previous one kept.
    if (vp == nullptr) return FF_FAIL;
    viewport_ = *vp;
    return FF_SUCCESS;
}
