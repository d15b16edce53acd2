// What a host learns about a module before it instantiates anything: the identity and every
// parameter, asked in the order a real FFGL 2.x host asks. Needs no GL context.
#pragma once

#include "ffgl/abi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tmzhost {

class Module;

// One call into a module's plugMain; lets the description be built from a fake in tests.
using PlugMainCall = std::function<ffgl::FFMixed(uint32_t code, ffgl::FFMixed input, void* instance)>;

// A text the module handed back: `present` is false when it answered NULL or FF_FAIL.
struct Text {
    bool present = false;
    std::string value;
};

// A 32-bit answer; `failed` when the module answered FF_FAIL.
struct Word {
    bool failed = false;
    uint32_t value = 0;
};

struct OptionElement {
    Text name;
    float value = 0.0f;
};

struct ParamInfo {
    uint32_t index = 0;
    Text name;
    Word type;
    float defaultValue = 0.0f;  // float parameters
    Text defaultText;           // text and file parameters
    bool rangeOk = false;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    Word elementCount;                  // option parameters only
    std::vector<OptionElement> options;
    Word extensionCount;                // file parameters only
    std::vector<Text> extensions;
    Word visible;
    Word separatorCount;
    std::vector<Word> separators;
    bool groupOk = false;
    std::string group;
    Word usage;

    bool isText() const { return !type.failed && (type.value == ffgl::kTypeText || type.value == ffgl::kTypeFile); }
};

struct ModuleInfo {
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    std::string id;    // the 4 raw bytes of the unique ID
    std::string name;  // up to 16 bytes, cut at the first NUL
    uint32_t type = 0;
    Word initialise;
    bool extendedOk = false;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    Text description;
    Text about;
    Word capSetTime;
    Word capMinInputs;
    Word capMaxInputs;
    Word capTopLeft;
    std::vector<ParamInfo> params;

    // Index of the parameter with exactly this name, or -1.
    int findParam(const std::string& paramName) const;
};

// Asks codes 0, 34, 13, 10 (capabilities 5, 10, 11, 16), 4, then per parameter 5, 15, 6, 41,
// 31/35/36 (options), 43/44 (files), 45, 47/48, 50, 32. False with `error` when the module
// gives no identity or no parameter count.
bool describe(const PlugMainCall& call, ModuleInfo& info, std::string& error);
bool describe(const Module& module, ModuleInfo& info, std::string& error);

}  // namespace tmzhost
