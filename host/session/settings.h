// Turns "Name=value" from the command line into what code 8 carries for that parameter.
#pragma once

#include "host/session/describe.h"

#include <cstdint>
#include <string>

namespace tmzhost {

struct ParamValue {
    uint32_t index = 0;
    bool isText = false;  // text and file parameters: `text`; all others: `number`
    float number = 0.0f;
    std::string text;
};

// "NAME=value" split at the first '='; false without one or with an empty name.
bool splitSetting(const std::string& setting, std::string& name, std::string& value);

// Numbers for numeric parameters; the text as given for text and file parameters; option
// parameters also by option name (exact first, then ignoring ASCII case); booleans also as
// on/off, true/false, yes/no.
bool resolveSetting(const ModuleInfo& info, const std::string& setting, ParamValue& out, std::string& error);

}  // namespace tmzhost
