// Our FFGL 2.x boundary: the host-visible parameter descriptions (CFFGLPluginManager), the
// plugin instance base (CFFGLPlugin) and the registration record. Knows nothing of logos.
#pragma once

#include "ffgl/abi.h"

#include <cstdint>
#include <string>
#include <vector>

using FFResult = uint32_t;
using FFGLViewportStruct = ffgl::Viewport;
using ProcessOpenGLStruct = ffgl::ProcessOpenGLStruct;

constexpr FFResult FF_SUCCESS = ffgl::kSuccess;
constexpr FFResult FF_FAIL = ffgl::kFail;

// What the host is told about one parameter.
struct FFGLParamInfo {
    char name[32] = {};  // NUL-padded: some hosts read exactly 16 bytes
    uint32_t type = ffgl::kTypeStandard;
    float defaultValue = 0.0f;
    std::string defaultText;
    bool hasRange = false;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    struct Element {
        std::string name;
        float value;
    };
    std::vector<Element> elements;
    std::vector<std::string> extensions;
    std::string group;

    bool isTextual() const { return type == ffgl::kTypeText || type == ffgl::kTypeFile; }
};

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;

    uint32_t GetNumParams() const { return static_cast<uint32_t>(params_.size()); }
    // Null for an index that does not exist.
    const FFGLParamInfo* GetParamInfo(uint32_t index) const;
    int GetMinInputs() const { return minInputs_; }
    int GetMaxInputs() const { return maxInputs_; }

protected:
    void SetMinInputs(int count) { minInputs_ = count; }
    void SetMaxInputs(int count) { maxInputs_ = count; }
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, float defaultValue);
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, bool defaultValue);
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, const char* defaultText);
    void SetOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount, float defaultValue);
    void SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
    void SetParamRange(uint32_t index, float minValue, float maxValue);
    void SetFileParamInfo(uint32_t index, const char* name, const std::vector<std::string>& extensions,
                          const char* defaultPath);
    void SetParamGroup(uint32_t index, const char* group);

private:
    FFGLParamInfo& slot(uint32_t index);
    std::vector<FFGLParamInfo> params_;
    int minInputs_ = 0;
    int maxInputs_ = 0;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    virtual const char* GetParameterDisplay(uint32_t index);
    virtual FFResult SetFloatParameter(uint32_t index, float value);
    virtual FFResult SetTextParameter(uint32_t index, const char* value);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* frame);
    virtual FFResult SetTime(double seconds);
    virtual FFResult SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* hostName, const char* hostVersion);
    virtual void SetSampleRate(uint32_t sampleRate);
    virtual FFResult GetInputStatus(uint32_t index);
    virtual const char* GetShortName();
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);
    // ffgl::kTmzParameterPending: FF_FAIL unless a plugin says otherwise.
    virtual FFResult GetParameterPending(uint32_t index);
    // ffgl::kTmzParameterFailure: null unless a plugin says otherwise.
    virtual const char* GetParameterFailure(uint32_t index);
    // ffgl::kTmzFollowHostTime: FF_FAIL unless a plugin can follow the host's time.
    virtual FFResult FollowHostTime();

    bool SupportsTopLeftTextureOrientation() const { return topLeftSupported_; }

    // Connection as the dispatcher keeps it: the connect hook runs once before the first frame
    // unless the host connected the instance itself, and a connected instance is disconnected
    // before it goes.
    bool IsConnected() const { return connected_; }
    FFResult HostConnect();
    FFResult HostDisconnect();
    void ConnectBeforeFrame();

protected:
    // What the host last told the instance.
    const FFGLViewportStruct& GetViewport() const { return viewport_; }
    double GetHostTime() const { return hostTime_; }
    const std::string& GetHostName() const { return hostName_; }
    const std::string& GetHostVersion() const { return hostVersion_; }
    uint32_t GetSampleRate() const { return sampleRate_; }
    // For a plugin's InitGL: the viewport it was started with.
    void SetViewport(const FFGLViewportStruct& viewport) { viewport_ = viewport; }

private:
    bool topLeftSupported_;
    bool connected_ = false;
    FFGLViewportStruct viewport_{0, 0, 0, 0};
    double hostTime_ = 0.0;
    std::string hostName_;
    std::string hostVersion_;
    uint32_t sampleRate_ = 0;
};

// The module's one registration, made while the module loads.
using FFGLFactory = FFResult (*)(CFFGLPlugin** instance);
using FFGLPreDispatchHook = void (*)(uint32_t code);
using FFGLDeinitialiseCallback = void (*)();

struct FFGLRegistration {
    uint32_t apiMajor;
    uint32_t apiMinor;
    const char* uniqueId;  // 4 characters
    const char* name;      // at most 15 characters
    uint32_t type;
    uint32_t pluginMajor;
    uint32_t pluginMinor;
    const char* description;
    const char* about;
    uint32_t extendedDataSize;
    const void* extendedData;
    FFGLFactory factory;
    FFGLPreDispatchHook preDispatch;  // optional
    FFGLDeinitialiseCallback deinitialise;  // optional
};

class FFGLRegistrar {
public:
    explicit FFGLRegistrar(const FFGLRegistration& registration);
};

// Once per module: load the OpenGL entry points (a context is current). A success is kept;
// a failure is tried again next time.
bool ffglLoadGLEntryPoints();
