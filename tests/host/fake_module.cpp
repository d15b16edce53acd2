// A tiny FFGL module for the host's own tests: four parameters, and a frame that either copies
// the input picture into the host framebuffer or clears it to a colour chosen by parameters.
// "Picture=wait N" plays a picture that loads over N draws ("wait -1": never), as our own
// modules answer ffgl::kTmzParameterPending once asked to follow the host's time
// (ffgl::kTmzFollowHostTime): the frame stays black while it loads, and the host's times are
// logged.
#include "ffgl/abi.h"
#include "ffgl/host_folders.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#include <cstdlib>
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using ffgl::FFMixed;

// Only SetLogCallback sets this. Until it does, the pointer stays null and log drops every line,
// so the module also runs with no logger attached.
ffgl::LogCallback gLog = nullptr;

void log(const std::string& line) {
    if (gLog != nullptr) gLog(line.c_str());
}

// Read as the real modules read it: on Windows from the Win32 block.
std::string environmentVariable(const char* name) {
#ifdef _WIN32
    // GetEnvironmentVariableA returns 0 for an unset name, and the needed size when the value does
    // not fit. So an unset variable and a value of 1024 bytes or more both come back as an empty
    // string.
    char value[1024] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n < sizeof value ? std::string(value, n) : std::string();
#else
    // On other systems getenv gives null for an unset name, and this maps it to an empty string,
    // the same as the Windows branch.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

// Reads the variable again on each call, so a change to the environment between calls shows up.
std::string documentsVariable() { return environmentVariable(ffgl::kDocumentsVariable); }

// Per-instance state. It is created by kInstantiateGL and deleted by kDeinstantiateGL, and the
// host passes its address back as instanceId on every call in between.
struct Instance {
    // Level and tint are stored exactly as the host sent them. Only process clamps level and sorts
    // tint into a channel, and only when it clears.
    float level = 0.5f;
    float tint = 0.0f;
    std::string label = "hello";
    std::string picture;
    ffgl::Viewport viewport{};
    bool hostTime = false;    // asked to follow the host's time
    bool waits = false;       // "Picture=wait N"
    long loadDraws = 0;       // -1: never loads
    // Counts every processed frame since instantiation and is never reset, so a "wait N" set later
    // still counts from the instance's first draw.
    long draws = 0;

    // Process bumps draws before it asks. With "wait 3", draws 1 and 2 are loading and draw 3 is
    // not. Before any draw, draws is 0, so a pending query already answers yes. "wait 0" never
    // loads, nor does "wait" followed by a non-number, which strtol reads as 0.
    bool loading() const { return waits && (loadDraws < 0 || draws < loadDraws); }
};

// kNames, kTypes and kGroups are indexed by parameter number and must each hold kParams entries.
// kTints names the three Tint choices and kExtensions the two Picture extensions.
const char* const kNames[] = {"Level", "Tint", "Label", "Picture"};
const uint32_t kTypes[] = {ffgl::kTypeStandard, ffgl::kTypeOption, ffgl::kTypeText, ffgl::kTypeFile};
const char* const kGroups[] = {"Look", "Look", "", "Files"};
const char* const kTints[] = {"Red", "Green", "Blue"};
const char* const kExtensions[] = {"png", "jpg"};
constexpr uint32_t kParams = 4;

FFMixed word(uint32_t v) { return ffgl::fromUInt(v); }
// The standard refusal returned for every request the module turns down.
FFMixed fail() { return word(ffgl::kFail); }

FFMixed process(Instance* inst, const ffgl::ProcessOpenGLStruct* frame) {
    if (frame == nullptr) return fail();
    // The target size is the viewport given at instantiation, not anything in the frame, so the
    // copy below always fills that rectangle.
    const GLint w = static_cast<GLint>(inst->viewport.width), h = static_cast<GLint>(inst->viewport.height);
    ++inst->draws;
    if (inst->loading()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Puts the clear colour back to all zeros, so a later clear by the host is not tinted by
        // this frame's colour.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (frame->numInputTextures > 0 && frame->inputTextures != nullptr && frame->inputTextures[0] != nullptr) {
        const ffgl::TextureStruct& t = *frame->inputTextures[0];
        // A temporary read framebuffer wraps the input texture so it can be blitted. It lives only
        // for this frame.
        GLuint read = 0;
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.Handle, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame->HostFBO);
        // Stretches the whole input texture over the whole viewport with nearest sampling; for
        // example, a 64x32 input fills a 640x360 viewport.
        glBlitFramebuffer(0, 0, static_cast<GLint>(t.Width), static_cast<GLint>(t.Height), 0, 0, w, h,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Binding HostFBO to both targets replaces the temporary read binding before it is
        // deleted, which leaves the host's framebuffer current.
        glBindFramebuffer(GL_FRAMEBUFFER, frame->HostFBO);
        glDeleteFramebuffers(1, &read);
    } else {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        // Option values are the element numbers 0, 1 and 2. A tint of 1.0 falls in [0.5, 1.5) and
        // picks green; anything from 1.5 up picks blue.
        const int channel = inst->tint < 0.5f ? 0 : inst->tint < 1.5f ? 1 : 2;
        // Level's advertised range is -2..2, but the channel is clamped to 0..1, so 1.7 clears at
        // full strength and -0.4 clears to black.
        rgb[channel] = inst->level < 0.0f ? 0.0f : inst->level > 1.0f ? 1.0f : inst->level;
        glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return word(ffgl::kSuccess);
}

FFMixed setParameter(Instance* inst, const ffgl::SetParameterStruct* set) {
    if (set == nullptr) return fail();
    const float value = ffgl::toFloat(set->newParameterValue);
    // The NaN test covers only parameters 0 and 1, whose words hold floats. For 2 and 3 the word
    // carries a pointer, so its float reading means nothing.
    if (set->parameterNumber < 2 && value != value) return fail();  // NaN
    switch (set->parameterNumber) {
        case 0: inst->level = value; break;
        case 1: inst->tint = value; break;
        case 2:
            inst->label = static_cast<const char*>(set->newParameterValue.PointerValue);
            log("fake: label " + inst->label);
            break;
        case 3:
            inst->picture = static_cast<const char*>(set->newParameterValue.PointerValue);
            // compare with a count of 5 also works on shorter strings and just reports a mismatch,
            // so "" or "wai" does not wait.
            inst->waits = inst->picture.compare(0, 5, "wait ") == 0;
            // strtol reads the number after "wait ", so "wait 12" gives 12 draws and "wait -1"
            // gives a negative count that loading treats as never finishing.
            if (inst->waits) inst->loadDraws = std::strtol(inst->picture.c_str() + 5, nullptr, 10);
            break;
        default: return fail();
    }
    return word(ffgl::kSuccess);
}

}  // namespace

FAKE_EXPORT void SetLogCallback(ffgl::LogCallback callback) { gLog = callback; }

FAKE_EXPORT FFMixed plugMain(uint32_t code, FFMixed input, void* instanceId) {
    // Both records are function statics, so the pointers returned for kGetInfo and
    // kGetExtendedInfo stay valid for as long as the module is loaded. FAKE_SOURCE chooses the
    // source or effect type and the last byte of the identifier.
    static const ffgl::PluginInfo info = {2, 1, {'F', 'A', 'K', FAKE_SOURCE ? 'S' : 'E'},
                                          "Fake Module", FAKE_SOURCE ? ffgl::kSource : ffgl::kEffect};
    static const ffgl::PluginExtendedInfo ext = {3, 7, "A fake module.", "Tests - example", 0, nullptr};
    auto* inst = static_cast<Instance*>(instanceId);
    const uint32_t index = input.UIntValue;
    switch (code) {
        case ffgl::kGetInfo: return ffgl::fromPointer(&info);
        case ffgl::kInitialiseV2: return word(ffgl::kSuccess);
        case ffgl::kDeinitialise: return word(ffgl::kSuccess);
        case ffgl::kGetExtendedInfo: return ffgl::fromPointer(&ext);
        case ffgl::kGetPluginCaps:
            // A source asks for no input frames and an effect for exactly one. Set-time is the
            // only other capability answered with 1.
            if (index == ffgl::kCapMinInputFrames || index == ffgl::kCapMaxInputFrames) return word(FAKE_SOURCE ? 0 : 1);
            return word(index == ffgl::kCapSetTime ? 1 : 0);
        case ffgl::kGetNumParameters: return word(kParams);
        // An index past the table gives a null name rather than a failure word.
        case ffgl::kGetParameterName: return index < kParams ? ffgl::fromPointer(kNames[index]) : ffgl::fromPointer(nullptr);
        case ffgl::kGetParameterType: return index < kParams ? word(kTypes[index]) : fail();
        case ffgl::kGetParameterDefault:
            if (index == 0) return ffgl::fromFloat(0.5f);
            if (index == 1) return ffgl::fromFloat(0.0f);
            if (index == 2) return ffgl::fromPointer("hello");
            if (index == 3) return ffgl::fromPointer("");
            return fail();
        case ffgl::kGetRange: {
            auto* r = static_cast<ffgl::RangeQuery*>(input.PointerValue);
            if (r == nullptr || r->parameterNumber >= kParams) return fail();
            // Level reports -2..2 and every other parameter 0..1, which lets the host be tested
            // with a range wider than the clamp in process.
            r->min = r->parameterNumber == 0 ? -2.0f : 0.0f;
            r->max = r->parameterNumber == 0 ? 2.0f : 1.0f;
            return word(ffgl::kSuccess);
        }
        // Only Tint reports several elements; each other index, including ones out of range,
        // reports 1.
        case ffgl::kGetNumParameterElements: return word(index == 1 ? 3 : 1);
        case ffgl::kGetParameterElementName: {
            auto* q = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
            if (q == nullptr || q->parameterNumber != 1 || q->elementNumber >= 3) return ffgl::fromPointer(nullptr);
            return ffgl::fromPointer(kTints[q->elementNumber]);
        }
        // Each element's value is its own number whatever the parameter, so Red, Green and Blue
        // are 0, 1 and 2, matching the thresholds in process.
        case ffgl::kGetParameterElementValue: {
            auto* q = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
            return ffgl::fromFloat(q != nullptr ? static_cast<float>(q->elementNumber) : 0.0f);
        }
        case ffgl::kGetNumFileParameterExtensions: return word(index == 3 ? 2 : 0);
        case ffgl::kGetFileParameterExtension: {
            auto* q = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
            if (q == nullptr || q->parameterNumber != 3 || q->elementNumber >= 2) return ffgl::fromPointer(nullptr);
            return ffgl::fromPointer(kExtensions[q->elementNumber]);
        }
        case ffgl::kGetParameterVisibility: return index < kParams ? word(1) : fail();
        case ffgl::kGetNumElementSeparators: return word(0);
        case ffgl::kGetParameterUsage: return word(0);
        case ffgl::kGetParamGroup: {
            auto* q = static_cast<ffgl::GetStringQuery*>(input.PointerValue);
            // A zero-size buffer is refused. Otherwise at most maxToWrite bytes are copied and no
            // NUL is added, so the caller must bound the text itself. An empty group copies
            // nothing.
            if (q == nullptr || q->parameterNumber >= kParams || q->stringBuffer.maxToWrite == 0) return fail();
            const char* g = kGroups[q->parameterNumber];
            std::memcpy(q->stringBuffer.address, g, std::min<size_t>(std::strlen(g), q->stringBuffer.maxToWrite));
            return word(ffgl::kSuccess);
        }
        case ffgl::kInstantiateGL: {
            auto* vp = static_cast<const ffgl::Viewport*>(input.PointerValue);
            if (vp == nullptr) return fail();
            // glewExperimental is set before glewInit so that entry points are looked up. The
            // instance is refused when glBlitFramebuffer, which process needs, is not available.
            glewExperimental = GL_TRUE;
            const GLenum glew = glewInit();
            if ((glew != GLEW_OK && glew != 4) || glBlitFramebuffer == nullptr) return fail();
            // The new instance's address becomes the reply, and the host passes it back as
            // instanceId.
            auto* created = new Instance();
            created->viewport = *vp;
            log("fake: instantiated " + std::to_string(vp->width) + "x" + std::to_string(vp->height));
            // The documents folder is logged only when the variable is set.
            if (!documentsVariable().empty()) log("fake: documents " + documentsVariable());
            return ffgl::fromPointer(created);
        }
        case ffgl::kDeinstantiateGL:
            if (inst == nullptr) return fail();
            delete inst;
            return word(ffgl::kSuccess);
        case ffgl::kSetParameter:
            if (inst == nullptr) return fail();
            return setParameter(inst, static_cast<const ffgl::SetParameterStruct*>(input.PointerValue));
        case ffgl::kProcessOpenGL:
            if (inst == nullptr) return fail();
            return process(inst, static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue));
        case ffgl::kSetTime:
            if (inst == nullptr || input.PointerValue == nullptr) return fail();
            // The host's time arrives as a pointer to a double. It is logged only for waiting
            // pictures, so ordinary instances stay quiet.
            if (inst->waits) log("fake: time " + std::to_string(*static_cast<const double*>(input.PointerValue)));
            return word(ffgl::kSuccess);
        case ffgl::kTmzFollowHostTime:
            if (inst == nullptr) return fail();
            inst->hostTime = true;
            log("fake: follows the host's time");
            return word(ffgl::kSuccess);
        case ffgl::kTmzParameterPending:
            // Pending is only answered after kTmzFollowHostTime. Only Picture can be pending, and
            // only while its load is still counting down.
            if (inst == nullptr || !inst->hostTime || index >= kParams) return fail();
            return word(index == 3 && inst->loading() ? ffgl::kTrue : ffgl::kFalse);
        case ffgl::kSetBeatInfo:
        case ffgl::kSetHostInfo:
        case ffgl::kSetSampleRate:
            // These are accepted and ignored when an instance is given.
            return inst != nullptr ? word(ffgl::kSuccess) : fail();
        default: return fail();
    }
}
