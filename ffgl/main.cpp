// plugMain and SetLogCallback: the only exports. Every host call lands here and is answered
// from the registration, the parameter-information instance or the host's instance.
#include "ffgl/log.h"
#include "ffgl/plugin.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(_WIN32)
// Both exports keep C linkage so a host finds plugMain and SetLogCallback by their plain names:
// through the DLL export table on Windows, by default symbol visibility elsewhere.
#define TMZ_EXPORT extern "C" __declspec(dllexport)
#else
#define TMZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using ffgl::FFMixed;

namespace {

// Filled once by FFGLRegistrar from the module's registration. Until then, registered stays false,
// so get-info, extended info and instance creation all fail.
struct Registry {
    bool registered = false;
    FFGLRegistration registration{};
    ffgl::PluginInfo info{};
    ffgl::PluginExtendedInfo extendedInfo{};
};

// A function-local static, so the registrar's constructor finds it constructed whichever
// translation unit's static initialisation runs first.
Registry& registry() {
    static Registry r;
    return r;
}

// The template instance that answers parameter questions; never given GL.
// Shared so that a deinitialise on another thread cannot pull it from under a running query.
std::mutex gInfoMutex;
std::shared_ptr<CFFGLPlugin> gInfoInstance;

// Asks the registered factory for a fresh instance, which the caller then owns. The result is null
// when nothing is registered, when there is no factory, or when the factory does not answer
// FF_SUCCESS.
CFFGLPlugin* createInstance() {
    const Registry& r = registry();
    if (!r.registered || r.registration.factory == nullptr) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (r.registration.factory(&instance) != FF_SUCCESS) return nullptr;
    return instance;
}

// Creates the template lazily under the lock, so concurrent first queries build only one. A failed
// creation leaves it null and the next call tries again. The returned copy keeps the template
// alive after a deinitialise clears the global.
std::shared_ptr<CFFGLPlugin> infoInstance() {
    std::lock_guard<std::mutex> lock(gInfoMutex);
    if (!gInfoInstance) gInfoInstance.reset(createInstance());
    return gInfoInstance;
}

FFMixed result(uint32_t value) { return ffgl::fromUInt(value); }
FFMixed pointerResult(const void* p) { return ffgl::fromPointer(p); }
FFMixed failure() { return result(FF_FAIL); }

// The descriptions stay valid while `holder` lives.
const FFGLParamInfo* paramInfo(uint32_t index, std::shared_ptr<CFFGLPlugin>& holder) {
    // Null when no template can be made; otherwise whatever GetParamInfo answers for the index.
    holder = infoInstance();
    return holder ? holder->GetParamInfo(index) : nullptr;
}

FFMixed capability(uint32_t cap) {
    auto info = infoInstance();
    if (!info) return result(0);  // the host reads a count or a flag here
    // Set-time is claimed for every instance. An unknown capability answers kFalse rather than
    // FF_FAIL, since the host reads it as a flag.
    switch (cap) {
        case ffgl::kCapSetTime: return result(ffgl::kTrue);
        case ffgl::kCapMinInputFrames: return result(static_cast<uint32_t>(info->GetMinInputs()));
        case ffgl::kCapMaxInputFrames: return result(static_cast<uint32_t>(info->GetMaxInputs()));
        case ffgl::kCapTopLeftTextureOrientation:
            return result(info->SupportsTopLeftTextureOrientation() ? ffgl::kTrue : ffgl::kFalse);
        default: return result(ffgl::kFalse);
    }
}

// Builds a host instance. Every parameter gets its default before InitGL, so GL setup starts from
// a complete state. Any failure returns FF_FAIL and the unique_ptr frees the instance. Only on
// success is the raw pointer handed to the host as its instance id.
FFMixed instantiate(const FFGLViewportStruct* viewport) {
    if (viewport == nullptr) return failure();
    // Fails early when no template can be made. This also creates the template when a host
    // instantiates without initialising first.
    if (!infoInstance()) return failure();
    std::unique_ptr<CFFGLPlugin> instance(createInstance());
    if (!instance) return failure();
    for (uint32_t i = 0; i < instance->GetNumParams(); ++i) {
        const FFGLParamInfo* p = instance->GetParamInfo(i);
        // Textual parameters take their default text, all others their default float. One refused
        // default refuses the whole instance.
        FFResult r = p->isTextual() ? instance->SetTextParameter(i, p->defaultText.c_str())
                                    : instance->SetFloatParameter(i, p->defaultValue);
        if (r != FF_SUCCESS) return failure();
    }
    // Checked after the parameters are set and before InitGL, the first step that calls GL. The
    // loader works once per process and caches its answer.
    if (!ffglLoadGLEntryPoints()) return failure();
    FFResult initialised = FF_FAIL;
    // An exception from InitGL becomes FF_FAIL here so the DeInitGL cleanup below still runs;
    // letting it escape to plugMain would skip that cleanup.
    try {
        initialised = instance->InitGL(viewport);
    } catch (...) {
        initialised = FF_FAIL;
    }
    if (initialised != FF_SUCCESS) {
        instance->DeInitGL();  // nothing of a failed start stays behind
        return failure();
    }
    return pointerResult(instance.release());
}

// A still-connected instance is disconnected before its GL objects are released and it is deleted.
// The host's id no longer refers to anything afterwards.
FFMixed deinstantiate(CFFGLPlugin* instance) {
    if (instance->IsConnected()) instance->HostDisconnect();
    instance->DeInitGL();
    delete instance;
    return result(FF_SUCCESS);
}

// Copies at most maxToWrite characters, without the terminator: the host zeroes its buffer.
FFMixed copyGroup(const ffgl::GetStringQuery* query) {
    if (query == nullptr || query->stringBuffer.address == nullptr || query->stringBuffer.maxToWrite == 0)
        return failure();
    std::shared_ptr<CFFGLPlugin> holder;
    const FFGLParamInfo* p = paramInfo(query->parameterNumber, holder);
    if (p == nullptr) return failure();
    // For example, a 10-character group copied into a 4-byte buffer writes 4 bytes and no
    // terminator, while a 64-byte buffer gets all 10. An empty group copies nothing and still
    // succeeds.
    size_t n = std::min<size_t>(p->group.size(), query->stringBuffer.maxToWrite);
    std::memcpy(query->stringBuffer.address, p->group.data(), n);
    return result(FF_SUCCESS);
}

// Answers in two passes. The first switch handles codes that need no host instance: registration
// info, template queries and instantiation. The second handles codes that act on the host's
// instance and fails when instanceId is null. The preDispatch hook sees every code first,
// including codes neither switch answers.
FFMixed dispatch(uint32_t code, FFMixed input, void* instanceId) {
    const Registry& reg = registry();
    if (reg.registered && reg.registration.preDispatch != nullptr) reg.registration.preDispatch(code);
    auto* instance = static_cast<CFFGLPlugin*>(instanceId);
    // The low word of the input is a parameter index for most codes and a capability number or
    // sample rate for others. Codes that read a pointer ignore it.
    const uint32_t index = input.UIntValue;
    std::shared_ptr<CFFGLPlugin> holder;  // keeps the descriptions alive during this call

    switch (code) {
        case ffgl::kGetInfo:
            return reg.registered ? pointerResult(&reg.info) : failure();
        case ffgl::kInitialiseV2:
            return infoInstance() ? result(FF_SUCCESS) : failure();
        // Moves the template out under the lock, so the lock is never held while the template is
        // destroyed. A query already holding a copy keeps the template alive until it finishes.
        // doomed is released when the case returns, after the registration's deinitialise hook has
        // run.
        case ffgl::kDeinitialise: {
            std::shared_ptr<CFFGLPlugin> doomed;
            {
                std::lock_guard<std::mutex> lock(gInfoMutex);
                doomed = std::move(gInfoInstance);
            }
            if (reg.registration.deinitialise != nullptr) reg.registration.deinitialise();
            return result(FF_SUCCESS);
        }
        case ffgl::kGetExtendedInfo:
            return reg.registered ? pointerResult(&reg.extendedInfo) : failure();
        case ffgl::kGetPluginCaps:
            return capability(index);
        case ffgl::kGetNumParameters: {
            auto info = infoInstance();
            return result(info ? info->GetNumParams() : 0u);  // a count, never FF_FAIL
        }
        case ffgl::kGetParameterName: {
            const FFGLParamInfo* p = paramInfo(index, holder);
            // The host reads a pointer here, so a bad index answers null, not FF_FAIL.
            return pointerResult(p != nullptr ? p->name : nullptr);
        }
        case ffgl::kGetParameterDefault: {
            const FFGLParamInfo* p = paramInfo(index, holder);
            if (p == nullptr) return failure();
            return p->isTextual() ? pointerResult(p->defaultText.c_str()) : ffgl::fromFloat(p->defaultValue);
        }
        case ffgl::kGetParameterType: {
            const FFGLParamInfo* p = paramInfo(index, holder);
            return p != nullptr ? result(p->type) : failure();
        }
        case ffgl::kGetNumParameterElements: {
            const FFGLParamInfo* p = paramInfo(index, holder);
            return p != nullptr ? result(static_cast<uint32_t>(p->elements.size())) : failure();
        }
        case ffgl::kGetParameterElementName:
        case ffgl::kGetParameterElementValue: {
            // Both codes share one lookup. When nothing is found, the name answers null and the
            // value answers FF_FAIL, since one is read as a pointer and the other as float bits.
            auto* q = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
            const FFGLParamInfo* p = q != nullptr ? paramInfo(q->parameterNumber, holder) : nullptr;
            const bool found = p != nullptr && q->elementNumber < p->elements.size();
            if (code == ffgl::kGetParameterElementName)
                return pointerResult(found ? p->elements[q->elementNumber].name.c_str() : nullptr);
            return found ? ffgl::fromFloat(p->elements[q->elementNumber].value) : failure();
        }
        case ffgl::kGetRange: {
            auto* q = static_cast<ffgl::RangeQuery*>(input.PointerValue);
            const FFGLParamInfo* p = q != nullptr ? paramInfo(q->parameterNumber, holder) : nullptr;
            if (p == nullptr) return failure();
            // A parameter without a range reports 0 to 1. The answer is written into the host's
            // record; the result word only carries status.
            q->min = p->hasRange ? p->minValue : 0.0f;
            q->max = p->hasRange ? p->maxValue : 1.0f;
            return result(FF_SUCCESS);
        }
        case ffgl::kGetNumFileParameterExtensions: {
            const FFGLParamInfo* p = paramInfo(index, holder);
            // The host reads a count here, so a bad index answers 0.
            return result(p != nullptr ? static_cast<uint32_t>(p->extensions.size()) : 0u);
        }
        case ffgl::kGetFileParameterExtension: {
            auto* q = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
            const FFGLParamInfo* p = q != nullptr ? paramInfo(q->parameterNumber, holder) : nullptr;
            const bool found = p != nullptr && q->elementNumber < p->extensions.size();
            return pointerResult(found ? p->extensions[q->elementNumber].c_str() : nullptr);
        }
        case ffgl::kGetParamGroup:
            return copyGroup(static_cast<const ffgl::GetStringQuery*>(input.PointerValue));
        case ffgl::kGetParameterUsage:
        case ffgl::kGetNumElementSeparators:
            // For any valid parameter, usage and separator count answer 0 and visibility answers
            // kTrue; a bad index fails.
            return paramInfo(index, holder) != nullptr ? result(0) : failure();
        case ffgl::kGetParameterVisibility:
            return paramInfo(index, holder) != nullptr ? result(ffgl::kTrue) : failure();
        case ffgl::kGetSeparatorElementIndex:
            // No parameter has element separators, so every separator index query fails.
            return result(FF_FAIL);
        case ffgl::kGetPluginShortName: {
            auto info = infoInstance();
            return pointerResult(info ? info->GetShortName() : nullptr);
        }
        case ffgl::kInstantiateGL:
            return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        default:
            break;
    }

    // Everything below needs the host's instance.
    if (instance == nullptr) return failure();
    switch (code) {
        case ffgl::kGetParameterDisplay:
            return pointerResult(instance->GetParameterDisplay(index));
        case ffgl::kSetParameter: {
            auto* set = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
            if (set == nullptr) return failure();
            const FFGLParamInfo* p = instance->GetParamInfo(set->parameterNumber);
            if (p == nullptr) return failure();
            // Text travels as a pointer and numbers as float bits, so the parameter's type decides
            // how the value word is read.
            if (p->isTextual())
                return result(instance->SetTextParameter(set->parameterNumber,
                                                         static_cast<const char*>(set->newParameterValue.PointerValue)));
            return result(instance->SetFloatParameter(set->parameterNumber, ffgl::toFloat(set->newParameterValue)));
        }
        case ffgl::kGetParameter: {
            const FFGLParamInfo* p = instance->GetParamInfo(index);
            // Text parameters answer a pointer; every other case answers the float's bits in the
            // low word.
            if (p != nullptr && p->isTextual()) return pointerResult(instance->GetTextParameter(index));
            return ffgl::fromFloat(instance->GetFloatParameter(index));
        }
        case ffgl::kGetInputStatus:
            return result(instance->GetInputStatus(index));
        case ffgl::kProcessOpenGL: {
            auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
            if (frame == nullptr) return failure();
            instance->ConnectBeforeFrame();
            return result(instance->ProcessOpenGL(frame));
        }
        case ffgl::kDeinstantiateGL:
            return deinstantiate(instance);
        case ffgl::kSetTime: {
            // The time arrives as a pointer to a double, not in the value word.
            auto* seconds = static_cast<const double*>(input.PointerValue);
            return seconds != nullptr ? result(instance->SetTime(*seconds)) : failure();
        }
        case ffgl::kConnect:
            return result(instance->HostConnect());
        case ffgl::kDisconnect:
            return result(instance->HostDisconnect());
        case ffgl::kResize:
            return result(instance->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
        case ffgl::kSetBeatInfo: {
            auto* beat = static_cast<const ffgl::BeatInfo*>(input.PointerValue);
            return beat != nullptr ? result(instance->SetBeatInfo(beat->bpm, beat->barPhase)) : failure();
        }
        case ffgl::kSetHostInfo: {
            auto* host = static_cast<const ffgl::HostInfo*>(input.PointerValue);
            if (host == nullptr) return failure();
            instance->SetHostInfo(host->name, host->version);
            return result(FF_SUCCESS);
        }
        case ffgl::kSetSampleRate:
            // The rate arrives as the unsigned low word.
            instance->SetSampleRate(index);
            return result(FF_SUCCESS);
        // The dispatcher only checks that instanceId is set; the instance decides each answer to
        // these three codes.
        case ffgl::kTmzParameterPending:
            return result(instance->GetParameterPending(index));
        case ffgl::kTmzParameterFailure:
            return pointerResult(instance->GetParameterFailure(index));
        case ffgl::kTmzFollowHostTime:
            return result(instance->FollowHostTime());
        default:
            return failure();
    }
}

}  // namespace

// Copies the registration into the records that get-info and extended info hand out. The name and
// id fields are zeroed and then filled by strncpy: "Tiles" becomes 5 bytes and 11 zeros, while a
// 16-character name fills pluginName with no terminator. The description, about text and extended
// data are kept only as pointers.
FFGLRegistrar::FFGLRegistrar(const FFGLRegistration& registration) {
    Registry& r = registry();
    r.registration = registration;
    r.info.apiMajorVersion = registration.apiMajor;
    r.info.apiMinorVersion = registration.apiMinor;
    std::memset(r.info.pluginUniqueId, 0, sizeof r.info.pluginUniqueId);
    std::memset(r.info.pluginName, 0, sizeof r.info.pluginName);
    if (registration.uniqueId != nullptr)
        std::strncpy(r.info.pluginUniqueId, registration.uniqueId, sizeof r.info.pluginUniqueId);
    if (registration.name != nullptr) std::strncpy(r.info.pluginName, registration.name, sizeof r.info.pluginName);
    r.info.pluginType = registration.type;
    r.extendedInfo.pluginMajorVersion = registration.pluginMajor;
    r.extendedInfo.pluginMinorVersion = registration.pluginMinor;
    r.extendedInfo.description = registration.description;
    r.extendedInfo.about = registration.about;
    r.extendedInfo.freeFrameExtendedDataSize = registration.extendedDataSize;
    r.extendedInfo.freeFrameExtendedDataBlock = const_cast<void*>(registration.extendedData);
    // Set last, so registry-dependent codes see complete records.
    r.registered = true;
}

namespace {

// What a code answers when something threw: never FF_FAIL where the host reads a pointer or a count.
FFMixed failureFor(uint32_t code, FFMixed input, void* instanceId) noexcept {
    // Static, so the empty text these answers point at outlives the call.
    static const char kEmpty[] = "";
    switch (code) {
        case ffgl::kGetParameterName:
        case ffgl::kGetPluginShortName:
        case ffgl::kGetParameterElementName:
        case ffgl::kGetFileParameterExtension:
            return pointerResult(nullptr);
        case ffgl::kTmzParameterFailure:
            // Matches the dispatcher: null from an instance, FF_FAIL without one.
            return instanceId != nullptr ? pointerResult(nullptr) : failure();
        case ffgl::kGetNumParameters:
        case ffgl::kGetNumFileParameterExtensions:
        case ffgl::kGetPluginCaps:
            return result(0);
        case ffgl::kGetParameterDisplay:
            return instanceId != nullptr ? pointerResult(kEmpty) : failure();
        case ffgl::kGetParameter: {
            if (instanceId == nullptr) return failure();
            // Looks the parameter up again to choose between an empty text and a zero float,
            // matching how the host reads this parameter's value.
            const FFGLParamInfo* p = static_cast<CFFGLPlugin*>(instanceId)->GetParamInfo(input.UIntValue);
            return p != nullptr && p->isTextual() ? pointerResult(kEmpty) : result(0);
        }
        default:
            return failure();
    }
}

}  // namespace

// Every host call enters here. Any exception from the dispatch is caught so none crosses into the
// host, and failureFor picks the answer.
TMZ_EXPORT FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instanceId) {
    try {
        return dispatch(functionCode, input, instanceId);
    } catch (...) {
        return failureFor(functionCode, input, instanceId);
    }
}

// Stored atomically, so the callback may be replaced at any time; null silences hostLog.
TMZ_EXPORT void SetLogCallback(ffgl::LogCallback callback) {
    try {
        tmz::setHostLogFunction(callback);
    } catch (...) {
    }
}
