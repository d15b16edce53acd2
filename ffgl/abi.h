// The FFGL 2.x wire format: function codes, result words and the records that cross plugMain.
// Shared by our boundary layer and our headless host; nothing else of ours is included here.
#pragma once

#include <cstdint>
#include <cstring>

namespace ffgl {

union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is one 64-bit word");

using PlugMainFunction = FFMixed (*)(uint32_t functionCode, FFMixed input, void* instanceId);
using LogCallback = void (*)(const char* message);
using SetLogCallbackFunction = void (*)(LogCallback callback);

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;

enum Code : uint32_t {
    kGetInfo = 0,
    kInitialiseRetired = 1,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParamGroup = 50,
    kGetParamDisplayName = 51,
};

// Our own codes, far above the standard ones: what our export host may ask of an instance
// beyond what a live host does. A live host never sends them, so nothing changes for it.
//
// Whether what a parameter was given is still being picked up (a picture decoding or uploading,
// setups being read): kTrue while pending; kFalse once taken up; kTmzParameterFailed once it has
// settled without being taken up (a file parameter whose picture could not be read or decoded:
// the instance draws its badge in its place). Input: the parameter index. Answered only by an
// instance that was asked to follow the host's time; FF_FAIL otherwise, as for any unknown code,
// and for a bad index.
constexpr uint32_t kTmzParameterPending = 0x544D5A01u;  // "TMZ" 1
constexpr uint32_t kTmzParameterFailed = 2;
// Why a parameter answers kTmzParameterFailed: a pointer to a NUL-terminated text (the reader's
// or decoder's reason, "cannot read file"), valid until the instance's next frame. A null pointer
// for a parameter that has not failed, for a bad index and from an instance not asked to follow
// the host's time. Input: the parameter index.
constexpr uint32_t kTmzParameterFailure = 0x544D5A03u;  // "TMZ" 3
// From now on take each frame's time from the host's set-time calls (code 20) instead of the
// instance's own clock, so frame k shows exactly the state at its host time. Sent once after
// instantiation, before the first frame; the instance answers kSuccess. No input.
constexpr uint32_t kTmzFollowHostTime = 0x544D5A02u;  // "TMZ" 2

enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinInputFrames = 10,
    kCapMaxInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

enum ParamType : uint32_t {
    kTypeBoolean = 0,
    kTypeEvent = 1,
    kTypeStandard = 10,
    kTypeOption = 11,
    kTypeInteger = 13,
    kTypeFile = 14,
    kTypeText = 100,
};

enum PluginType : uint32_t { kEffect = 0, kSource = 1, kMixer = 2 };

struct PluginInfo {
    uint32_t apiMajorVersion;
    uint32_t apiMinorVersion;
    char pluginUniqueId[4];
    char pluginName[16];
    uint32_t pluginType;
};
static_assert(sizeof(PluginInfo) == 32, "plugin info record");

struct PluginExtendedInfo {
    uint32_t pluginMajorVersion;
    uint32_t pluginMinorVersion;
    const char* description;
    const char* about;
    uint32_t freeFrameExtendedDataSize;
    void* freeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfo) == 40, "extended info record");

struct SetParameterStruct {
    uint32_t parameterNumber;
    FFMixed newParameterValue;
};
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter record");

struct Viewport {
    uint32_t x, y, width, height;
};

struct TextureStruct {
    uint32_t Width;
    uint32_t Height;
    uint32_t HardwareWidth;
    uint32_t HardwareHeight;
    uint32_t Handle;
};
static_assert(sizeof(TextureStruct) == 20, "texture record");

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    TextureStruct** inputTextures;
    uint32_t HostFBO;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24, "process record");

struct ElementQuery {  // codes 35, 36, 44, 48
    uint32_t parameterNumber;
    uint32_t elementNumber;
};

struct SetElementValueStruct {  // code 37
    uint32_t parameterNumber;
    uint32_t elementNumber;
    FFMixed value;
};

struct BeatInfo {
    float bpm;
    float barPhase;
};

struct HostInfo {
    const char* name;
    const char* version;
};

struct RangeQuery {  // code 41
    uint32_t parameterNumber;
    float min;
    float max;
};
static_assert(sizeof(RangeQuery) == 12, "range record");

struct Thumbnail {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

struct ParamEvent {
    uint32_t parameterNumber;
    uint64_t eventFlags;
};

struct ParamEventsQuery {
    uint32_t numEvents;
    ParamEvent* events;
};

struct StringBuffer {
    char* address;
    uint32_t maxToWrite;
};

struct GetStringQuery {  // codes 50, 51
    uint32_t parameterNumber;
    StringBuffer stringBuffer;
};
static_assert(sizeof(GetStringQuery) == 24, "get-string record");

inline FFMixed fromUInt(uint32_t value) {
    FFMixed m;
    m.PointerValue = nullptr;  // upper half zero
    m.UIntValue = value;
    return m;
}
inline FFMixed fromPointer(const void* p) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// A float travels as its IEEE bits in the low 32-bit half; the upper half is zero.
inline FFMixed fromFloat(float value) {
    static_assert(sizeof(float) == sizeof(uint32_t), "float is 32 bits");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return fromUInt(bits);
}
inline float toFloat(FFMixed m) {
    const uint32_t bits = m.UIntValue;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace ffgl
