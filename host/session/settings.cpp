/*
 * Resolves "Name=value" settings against a module's parameter list. resolveSetting splits the
 * setting, finds the parameter and passes text through unchanged; otherwise it tries a decimal
 * number, then an option name, then a boolean word. Failing all of these, it builds an error that
 * names the forms the parameter accepts.
 */
#include "host/session/settings.h"

#include "host/support/numbers.h"

#include <cmath>

namespace tmzhost {

namespace {

// ASCII only: bytes of UTF-8 characters are left as they are.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Decimal, and finite as the float the module receives: it refuses nan and inf.
bool parseNumber(const std::string& text, float& out) {
    double v = 0.0;
    // Finiteness is checked after narrowing to float, so 1e39, a finite double, is refused because
    // it becomes infinity as a float.
    if (!parseDecimal(text, v) || !std::isfinite(static_cast<float>(v))) return false;
    out = static_cast<float>(v);
    return true;
}

bool optionByName(const ParamInfo& p, const std::string& value, float& out) {
    // Every exact match is tried before any case-insensitive one: with options "Mode" and "mode",
    // the value "mode" picks the second.
    for (int pass = 0; pass < 2; ++pass) {
        for (const OptionElement& e : p.options) {
            // An option without a name cannot be chosen by name.
            if (!e.name.present) continue;
            const bool match = pass == 0 ? e.name.value == value : lower(e.name.value) == lower(value);
            if (match) {
                out = e.value;
                return true;
            }
        }
    }
    return false;
}

bool booleanWord(const std::string& value, float& out) {
    const std::string v = lower(value);
    if (v == "on" || v == "true" || v == "yes") {
        out = 1.0f;
        return true;
    }
    if (v == "off" || v == "false" || v == "no") {
        out = 0.0f;
        return true;
    }
    return false;
}

}  // namespace

bool resolveSetting(const ModuleInfo& info, const std::string& setting, ParamValue& out, std::string& error) {
    std::string name, value;
    if (!splitSetting(setting, name, value)) {
        error = "--set needs \"Name=value\", got '" + setting + "'";
        return false;
    }
    const int index = info.findParam(name);
    if (index < 0) {
        error = "the module has no parameter '" + name + "'";
        return false;
    }
    const ParamInfo& p = info.params[static_cast<size_t>(index)];
    out = ParamValue();
    out.index = p.index;
    // Text and file values are taken verbatim, an empty value included.
    if (p.isText()) {
        out.isText = true;
        out.text = value;
        return true;
    }
    // A number is tried first for every non-text type, so "2" on an option parameter sets 2 even
    // when some option is named "2".
    if (parseNumber(value, out.number)) return true;
    if (!p.type.failed && p.type.value == ffgl::kTypeOption && optionByName(p, value, out.number)) return true;
    if (!p.type.failed && p.type.value == ffgl::kTypeBoolean && booleanWord(value, out.number)) return true;
    if (!p.type.failed && p.type.value == ffgl::kTypeOption) {
        std::string names;
        for (const OptionElement& e : p.options) names += (names.empty() ? "" : ", ") + e.name.value;
        error = "parameter '" + name + "': '" + value + "' is neither a decimal number nor one of " + names;
    } else if (!p.type.failed && p.type.value == ffgl::kTypeBoolean) {
        error = "parameter '" + name + "': '" + value + "' is neither a decimal number nor on/off";
    } else {
        // Parsing again as a double tells a number too large for a float apart from text that is
        // not a number at all.
        double wide = 0.0;
        error = "parameter '" + name + "': '" + value + "' is " +
                (parseDecimal(value, wide) ? "beyond the float the module takes (at most 3.4e38 either way)"
                                           : "not a decimal number");
    }
    return false;
}

bool splitSetting(const std::string& setting, std::string& name, std::string& value) {
    const size_t eq = setting.find('=');
    // "=5" is refused; "A=b=c" gives name "A" and value "b=c"; "A=" gives an empty value.
    if (eq == std::string::npos || eq == 0) return false;
    name = setting.substr(0, eq);
    value = setting.substr(eq + 1);
    return true;
}

}  // namespace tmzhost
