// The parameter table: each parameter's description, its current value or text and its latched
// event, indexed by the FFGL parameter index. The host sets and reads through Base's overrides;
// the render side reads once a frame. The SDK's listing is Base's business, not the table's.
#pragma once

#include "ffgl/abi.h"
#include "plugin/parameters.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tmz {

// One parameter as the host sees it.
struct ParamSpec {
    ParamKind kind = ParamKind::Float;  // its FFGL type
    std::string name;
    std::string group;                  // "" for none
    float defaultValue = 0.0f;          // numbers, toggles, events; an option's entry
    float minValue = 0.0f;              // Float, Int
    float maxValue = 1.0f;
    std::vector<std::string> options;   // Option: entries; File: extensions
    std::string defaultText;            // Text
};

// A module's parameter (plugin/parameters.h) as the host sees it.
ParamSpec paramSpec(const Parameter& parameter);

class ParamTable {
public:
    // Appends a parameter at its default; returns its index.
    int add(ParamSpec spec);
    uint32_t size() const { return static_cast<uint32_t>(specs.size()); }

    // Host side. Setters answer false for an index that does not exist (and for a non-finite
    // float); getters answer 0 or an empty text. Returned characters live until the next call.
    bool setFloat(uint32_t index, float value);
    float getFloat(uint32_t index) const;
    bool setText(uint32_t index, const char* value);
    const char* getText(uint32_t index);
    const char* display(uint32_t index);

    // Render side.
    float floatValue(int index) const;
    int optionIndex(int index) const;
    std::string textValue(int index) const;
    bool takeEvent(int index);

private:
    std::vector<ParamSpec> specs;
    std::vector<float> values;
    std::vector<uint8_t> eventFlags;
    std::vector<std::string> texts;  // with textReply, under textMutex
    mutable std::mutex textMutex;
    char displayText[64] = {};
    std::string textReply;
};

}  // namespace tmz
