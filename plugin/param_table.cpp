/*
 * Holds each registered parameter's float value, text and event flag, indexed in the order add was
 * called. Texts sit behind textMutex, so every text read or write locks it. Readers get copies, or
 * a pointer into a reply buffer. setFloat turns a rise past 0.5 on an Event parameter into a flag,
 * which takeEvent reports once and clears.
 */
#include "plugin/param_table.h"

#include "plugin/clamp_round.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace tmz {

namespace {

// setText cuts longer texts to this many bytes.
constexpr size_t kTextLimit = 8192;

}  // namespace

ParamSpec paramSpec(const Parameter& p) {
    const ParamRow& r = *p.row;
    return {r.kind, p.name, p.group, r.defaultValue, r.minValue, r.maxValue,
            {r.options.begin(), r.options.end()}, r.defaultText};
}

int ParamTable::add(ParamSpec spec) {
    // All four vectors grow together, so one index addresses a parameter in each of them.
    values.push_back(spec.defaultValue);
    eventFlags.push_back(0);
    {
        std::lock_guard<std::mutex> lock(textMutex);
        texts.push_back(spec.defaultText);
    }
    specs.push_back(std::move(spec));
    return static_cast<int>(specs.size() - 1);
}

bool ParamTable::setFloat(uint32_t index, float value) {
    // A non-finite value is refused and the old value stays.
    if (index >= specs.size() || !std::isfinite(value)) return false;
    // Only a rising edge fires: 0 then 1 sets the flag, while 1 followed by 1 again does not.
    if (specs[index].kind == ParamKind::Event && value > 0.5f && values[index] <= 0.5f) eventFlags[index] = 1;
    values[index] = value;
    return true;
}

float ParamTable::getFloat(uint32_t index) const { return index < values.size() ? values[index] : 0.0f; }

bool ParamTable::setText(uint32_t index, const char* value) {
    if (index >= specs.size()) return false;
    // A null pointer stores an empty text.
    std::string text = value != nullptr ? std::string(value) : std::string();
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    std::lock_guard<std::mutex> lock(textMutex);
    texts[index] = std::move(text);
    return true;
}

const char* ParamTable::getText(uint32_t index) {
    if (index >= specs.size()) return "";
    std::lock_guard<std::mutex> lock(textMutex);
    // The returned pointer points into textReply, which the next getText call overwrites.
    textReply = texts[index];
    return textReply.c_str();
}

const char* ParamTable::display(uint32_t index) {
    if (index >= specs.size()) return "";
    const ParamSpec& spec = specs[index];
    switch (spec.kind) {
        case ParamKind::Option: {
            // Uses the clamped option index, so a value of 7 with three options shows the last
            // name.
            const char* name = spec.options.empty() ? "" : spec.options[static_cast<size_t>(optionIndex(static_cast<int>(index)))].c_str();
            std::snprintf(displayText, sizeof displayText, "%s", name);
            break;
        }
        case ParamKind::File:
        case ParamKind::Text:
            return getText(index);
        default:
            if (spec.kind == ParamKind::Int)
                std::snprintf(displayText, sizeof displayText, "%d", clampRound(values[index], INT_MIN, INT_MAX));
            else
                std::snprintf(displayText, sizeof displayText, "%.3f", static_cast<double>(values[index]));
            break;
    }
    return displayText;
}

// No bounds check: the index must come from add.
float ParamTable::floatValue(int index) const { return values[static_cast<size_t>(index)]; }

int ParamTable::optionIndex(int index) const {
    const ParamSpec& spec = specs[static_cast<size_t>(index)];
    if (spec.kind != ParamKind::Option || spec.options.empty()) return 0;
    // Rounded and clamped to the option range, so with three options 1.4 gives 1 and -2 gives 0.
    return clampRound(values[static_cast<size_t>(index)], 0, static_cast<int>(spec.options.size() - 1));
}

std::string ParamTable::textValue(int index) const {
    std::lock_guard<std::mutex> lock(textMutex);
    return texts[static_cast<size_t>(index)];
}

bool ParamTable::takeEvent(int index) {
    const bool fired = eventFlags[static_cast<size_t>(index)] != 0;
    // Clearing the flag makes each rise report only once.
    eventFlags[static_cast<size_t>(index)] = 0;
    return fired;
}

}  // namespace tmz
