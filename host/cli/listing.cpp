#include "host/cli/listing.h"

#include <cmath>
#include <cstdio>

namespace tmzhost {

namespace {

// Any number outside the switch prints "unknown" instead of failing, so the listing still
// completes for a type code it has no name for.
const char* typeName(uint32_t type) {
    switch (type) {
        case 0: return "boolean";
        case 1: return "event";
        case 2: return "red";
        case 3: return "green";
        case 4: return "blue";
        case 5: return "xpos";
        case 6: return "ypos";
        case 10: return "standard";
        case 11: return "option";
        case 12: return "buffer";
        case 13: return "integer";
        case 14: return "file";
        case 100: return "text";
        case 200: return "hue";
        case 201: return "saturation";
        case 202: return "brightness";
        case 203: return "alpha";
        default: return "unknown";
    }
}

const char* pluginTypeName(uint32_t type) {
    switch (type) {
        case ffgl::kEffect: return "effect";
        case ffgl::kSource: return "source";
        case ffgl::kMixer: return "mixer";
        default: return "unknown";
    }
}

// A Word either holds a value or records that its query failed, and a failure is shown in place of
// the number.
std::string word(const Word& w) { return w.failed ? std::string("(fails)") : std::to_string(w.value); }

// An absent Text reads "(null)", which keeps it apart from a present empty string, shown as two
// quotes.
std::string text(const Text& t) { return t.present ? quoted(t.value) : std::string("(null)"); }

// Gathers the listing in `s`; line() appends one line made of indent, key, ": " and value, ending
// in LF.
class Out {
public:
    void line(const std::string& indent, const std::string& key, const std::string& value) {
        s += indent;
        s += key;
        s += ": ";
        s += value;
        s += '\n';
    }
    std::string s;
};

}  // namespace

// Special values are spelt out before snprintf because C libraries print them differently under
// %g. Nine significant digits tell any two floats apart; for example, 0.1f prints as 0.100000001.
std::string formatFloat(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

// Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above pass through unchanged; only quote,
// backslash, bytes below 0x20 and DEL are escaped.
std::string quoted(const std::string& t) {
    std::string out = "\"";
    for (unsigned char c : t) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            // Four characters, for example \x0a for a newline; the 8-byte buffer holds them and
            // the terminator.
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// The fields are written in a fixed order. When the extended query did not succeed, a single
// "(null)" line stands in for the plugin version, description and about lines.
std::string formatListing(const ModuleInfo& info) {
    Out o;
    o.s += "plugin\n";
    const std::string in = "  ";
    o.line(in, "id", quoted(info.id));
    o.line(in, "name", quoted(info.name));
    o.line(in, "type", std::to_string(info.type) + " (" + pluginTypeName(info.type) + ")");
    o.line(in, "api version", std::to_string(info.apiMajor) + "." + std::to_string(info.apiMinor));
    o.line(in, "initialise", word(info.initialise));
    if (info.extendedOk) {
        o.line(in, "plugin version", std::to_string(info.versionMajor) + "." + std::to_string(info.versionMinor));
        o.line(in, "description", text(info.description));
        o.line(in, "about", text(info.about));
    } else {
        o.line(in, "extended info", "(null)");
    }
    o.line(in, "min inputs", word(info.capMinInputs));
    o.line(in, "max inputs", word(info.capMaxInputs));
    o.line(in, "set time", word(info.capSetTime));
    o.line(in, "top-left textures", word(info.capTopLeft));

    o.s += "parameters: " + std::to_string(info.params.size()) + "\n";
    const std::string pin = "    ";
    const std::string ein = "      ";
    for (const ParamInfo& p : info.params) {
        // Each parameter heading shows the index the module gave and the name, quoted or (null).
        o.s += "  [" + std::to_string(p.index) + "] " + text(p.name) + "\n";
        // The name goes beside the number only when the type query succeeded; the option and file
        // sections below also test `failed`, so a failed type selects neither.
        o.line(pin, "type", p.type.failed ? std::string("(fails)")
                                          : std::to_string(p.type.value) + " (" + typeName(p.type.value) + ")");
        o.line(pin, "group", p.groupOk ? quoted(p.group) : std::string("(fails)"));
        // Text parameters have a text default; every other type shows the float default.
        o.line(pin, "default", p.isText() ? text(p.defaultText) : formatFloat(p.defaultValue));
        o.line(pin, "range",
               p.rangeOk ? formatFloat(p.rangeMin) + " .. " + formatFloat(p.rangeMax) : std::string("(fails)"));
        o.line(pin, "visible", word(p.visible));
        // The reported element count and the gathered options are printed separately; each option
        // is numbered from zero and shows its name and value.
        if (!p.type.failed && p.type.value == ffgl::kTypeOption) {
            o.line(pin, "options", word(p.elementCount));
            for (size_t e = 0; e < p.options.size(); ++e) {
                o.s += ein + "[" + std::to_string(e) + "] " + text(p.options[e].name) + " = " +
                       formatFloat(p.options[e].value) + "\n";
            }
        }
        if (!p.type.failed && p.type.value == ffgl::kTypeFile) {
            std::string list;
            // Each extension follows the count after a space, for example: 2 "png" "jpg".
            for (const Text& ext : p.extensions) list += " " + text(ext);
            o.line(pin, "extensions", word(p.extensionCount) + list);
        }
        // Separators get a line only when their count is nonzero or its query failed, so a
        // parameter with none adds nothing; usage follows the same rule.
        if (p.separatorCount.failed || p.separatorCount.value != 0) {
            std::string list;
            for (const Word& s : p.separators) list += " " + word(s);
            o.line(pin, "separators", word(p.separatorCount) + list);
        }
        if (p.usage.failed || p.usage.value != 0) o.line(pin, "usage", word(p.usage));
    }
    return o.s;
}

}  // namespace tmzhost
