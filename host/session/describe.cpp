/*
 * Builds a ModuleInfo by putting a fixed series of questions to a module's plugMain through Asker,
 * which always passes a null instance, so nothing is instantiated. It asks for identity, the
 * initialise answer, extended info and capabilities, then the parameter count, and then hands each
 * parameter to describeParam. Most refusals are kept as Word.failed or a Text with present false
 * rather than ending the description. Only missing plugin info, a missing parameter count, or a
 * count above the limits returns false with `error` set.
 */
#include "host/session/describe.h"

#include "host/session/module.h"

#include <cstring>

namespace tmzhost {

namespace {

// Over kMaxParams, or over kMaxElements for options or extensions, describe fails; separator
// counts over kMaxElements are skipped instead.
constexpr uint32_t kMaxParams = 4096;
constexpr uint32_t kMaxElements = 4096;
constexpr size_t kMaxText = 65536;
constexpr uint32_t kGroupBuffer = 256;

// A fail pointer yields present false; otherwise copies up to the first NUL, cut at kMaxText bytes
// if none comes sooner.
Text textAt(const ffgl::FFMixed& m) {
    Text t;
    if (isFailPointer(m)) return t;
    const char* p = static_cast<const char*>(m.PointerValue);
    t.present = true;
    t.value.assign(p, strnlen(p, kMaxText));
    return t;
}

// The raw value is kept even when it equals kFail, so callers check `failed` first.
Word wordOf(const ffgl::FFMixed& m) {
    Word w;
    w.value = m.UIntValue;
    w.failed = m.UIntValue == ffgl::kFail;
    return w;
}

// Wraps the call so each question is a code plus either a 32-bit value or a pointer to a query
// record, always without an instance.
class Asker {
public:
    explicit Asker(const PlugMainCall& call) : call_(call) {}
    ffgl::FFMixed ask(uint32_t code, uint32_t value) const { return call_(code, ffgl::fromUInt(value), nullptr); }
    ffgl::FFMixed ask(uint32_t code, const void* record) const {
        return call_(code, ffgl::fromPointer(record), nullptr);
    }

private:
    const PlugMainCall& call_;
};

// Returns false only when an option or extension count exceeds kMaxElements; every other refusal
// is recorded in `p`.
bool describeParam(const Asker& a, uint32_t index, ParamInfo& p, std::string& error) {
    p.index = index;
    p.name = textAt(a.ask(ffgl::kGetParameterName, index));
    p.type = wordOf(a.ask(ffgl::kGetParameterType, index));
    // The default is asked once and read as text for text and file types (isText), otherwise as a
    // float.
    const ffgl::FFMixed def = a.ask(ffgl::kGetParameterDefault, index);
    if (p.isText()) {
        p.defaultText = textAt(def);
    } else {
        p.defaultValue = ffgl::toFloat(def);
    }
    ffgl::RangeQuery range{index, 0.0f, 0.0f};
    p.rangeOk = a.ask(ffgl::kGetRange, &range).UIntValue == ffgl::kSuccess;
    // Min and max are copied even when rangeOk is false, so readers should check rangeOk first.
    p.rangeMin = range.min;
    p.rangeMax = range.max;
    // For example, an element count of 3 asks name and value for elements 0, 1 and 2; a failed
    // count leaves `options` empty.
    if (!p.type.failed && p.type.value == ffgl::kTypeOption) {
        p.elementCount = wordOf(a.ask(ffgl::kGetNumParameterElements, index));
        if (!p.elementCount.failed) {
            if (p.elementCount.value > kMaxElements) {
                error = "parameter " + std::to_string(index) + " reports " + std::to_string(p.elementCount.value) +
                        " options";
                return false;
            }
            for (uint32_t e = 0; e < p.elementCount.value; ++e) {
                ffgl::ElementQuery q{index, e};
                OptionElement el;
                el.name = textAt(a.ask(ffgl::kGetParameterElementName, &q));
                el.value = ffgl::toFloat(a.ask(ffgl::kGetParameterElementValue, &q));
                p.options.push_back(el);
            }
        }
    }
    if (!p.type.failed && p.type.value == ffgl::kTypeFile) {
        p.extensionCount = wordOf(a.ask(ffgl::kGetNumFileParameterExtensions, index));
        if (!p.extensionCount.failed) {
            if (p.extensionCount.value > kMaxElements) {
                error = "parameter " + std::to_string(index) + " reports " +
                        std::to_string(p.extensionCount.value) + " file extensions";
                return false;
            }
            for (uint32_t e = 0; e < p.extensionCount.value; ++e) {
                ffgl::ElementQuery q{index, e};
                p.extensions.push_back(textAt(a.ask(ffgl::kGetFileParameterExtension, &q)));
            }
        }
    }
    p.visible = wordOf(a.ask(ffgl::kGetParameterVisibility, index));
    p.separatorCount = wordOf(a.ask(ffgl::kGetNumElementSeparators, index));
    // An oversized separator count keeps the Word but leaves `separators` empty, without an error.
    if (!p.separatorCount.failed && p.separatorCount.value <= kMaxElements) {
        for (uint32_t s = 0; s < p.separatorCount.value; ++s) {
            ffgl::ElementQuery q{index, s};
            p.separators.push_back(wordOf(a.ask(ffgl::kGetSeparatorElementIndex, &q)));
        }
    }
    // The module copies the group without a terminating NUL: the buffer starts zeroed and one
    // byte more than it is allowed to write.
    char group[kGroupBuffer + 1] = {};
    ffgl::GetStringQuery gq{};
    gq.parameterNumber = index;
    gq.stringBuffer.address = group;
    gq.stringBuffer.maxToWrite = kGroupBuffer;
    p.groupOk = a.ask(ffgl::kGetParamGroup, &gq).UIntValue == ffgl::kSuccess;
    // strnlen bounded by kGroupBuffer; the extra zeroed byte stops the read even when the module
    // fills all 256.
    if (p.groupOk) p.group.assign(group, strnlen(group, kGroupBuffer));
    p.usage = wordOf(a.ask(ffgl::kGetParameterUsage, index));
    return true;
}

}  // namespace

// Returns the first match in `params` order; parameters whose name was absent never match.
int ModuleInfo::findParam(const std::string& paramName) const {
    for (const ParamInfo& p : params) {
        if (p.name.present && p.name.value == paramName) return static_cast<int>(p.index);
    }
    return -1;
}

bool describe(const PlugMainCall& call, ModuleInfo& info, std::string& error) {
    const Asker a(call);
    // Reset first so nothing from an earlier call lingers, even when this one fails midway.
    info = ModuleInfo();

    const ffgl::FFMixed infoAnswer = a.ask(ffgl::kGetInfo, 0u);
    if (isFailPointer(infoAnswer)) {
        error = "the module gives no plugin information";
        return false;
    }
    ffgl::PluginInfo record;
    // Copies the record out of module memory, so PointerValue must point at least
    // sizeof(PluginInfo) bytes.
    std::memcpy(&record, infoAnswer.PointerValue, sizeof record);
    info.apiMajor = record.apiMajorVersion;
    info.apiMinor = record.apiMinorVersion;
    // The ID keeps every byte of its field, NULs included, while the name stops at its first NUL.
    info.id.assign(record.pluginUniqueId, sizeof record.pluginUniqueId);
    info.name.assign(record.pluginName, strnlen(record.pluginName, sizeof record.pluginName));
    info.type = record.pluginType;

    // The answer is only recorded; a failed initialise does not stop the description.
    info.initialise = wordOf(a.ask(ffgl::kInitialiseV2, 0u));

    const ffgl::FFMixed ext = a.ask(ffgl::kGetExtendedInfo, 0u);
    if (!isFailPointer(ext)) {
        ffgl::PluginExtendedInfo e;
        std::memcpy(&e, ext.PointerValue, sizeof e);
        info.extendedOk = true;
        info.versionMajor = e.pluginMajorVersion;
        info.versionMinor = e.pluginMinorVersion;
        // The record's text pointers go through textAt, so a null or fail pointer leaves present
        // false.
        info.description = textAt(ffgl::fromPointer(e.description));
        info.about = textAt(ffgl::fromPointer(e.about));
    }

    info.capSetTime = wordOf(a.ask(ffgl::kGetPluginCaps, ffgl::kCapSetTime));
    info.capMinInputs = wordOf(a.ask(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames));
    info.capMaxInputs = wordOf(a.ask(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames));
    info.capTopLeft = wordOf(a.ask(ffgl::kGetPluginCaps, ffgl::kCapTopLeftTextureOrientation));

    const Word count = wordOf(a.ask(ffgl::kGetNumParameters, 0u));
    if (count.failed) {
        error = "the module refuses to give its parameter count";
        return false;
    }
    if (count.value > kMaxParams) {
        error = "the module reports " + std::to_string(count.value) + " parameters";
        return false;
    }
    // Filled in place; when a parameter fails, `info` keeps the entries already described.
    info.params.resize(count.value);
    for (uint32_t i = 0; i < count.value; ++i) {
        if (!describeParam(a, i, info.params[i], error)) return false;
    }
    return true;
}

// The lambda captures `module` by reference and lives only for this call, which outlasts the Asker
// that refers to it.
bool describe(const Module& module, ModuleInfo& info, std::string& error) {
    return describe([&module](uint32_t code, ffgl::FFMixed input,
                              void* instance) { return module.plugMain(code, input, instance); },
                    info, error);
}

}  // namespace tmzhost
