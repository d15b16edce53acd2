/*
 * Parses the host tool's command line by hand, with no option library: the first word picks the
 * command, a word without a leading "--" is the module, and each "--name" or "--name=value" is
 * checked against a fixed list and converted into RenderOptions on the spot. Conversion happens as
 * each option is read, so the first bad value stops parsing with its message; checks that span
 * several options run once the loop ends. The anonymous helpers are the number and size parsers
 * that this conversion uses.
 */
#include "host/args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tmzhost {

namespace {

// Upper bound for a frame side and for --hardware-size, in pixels.
constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxFrames = 1000000;

// Decimal digits only, no sign or spaces; leading zeros are fine ("0042" gives 42). At most 9
// digits keeps v below 10^9, so the uint32_t sum cannot wrap before the range check.
bool parseUInt(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    // `out` is left untouched on any failure, so the option keeps its default.
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Accepts a positive finite number up to 1000; anything strtod reads, such as exponents, is taken
// as long as it uses the whole text.
bool parseFps(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod reports out-of-range results only through errno, so it is cleared before the call.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The end check rejects trailing text ("30fps"); isfinite rejects "inf" and "nan"; zero and
    // negative rates fail the range test.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0.0 || v > 1000.0) {
        return false;
    }
    out = v;
    return true;
}

// Splits at the first 'x' or 'X': "640x360" gives 640 and 360, while "640x" and "1x2x3" fail
// because one side is empty or holds a non-digit.
bool parseSize(const std::string& text, uint32_t& w, uint32_t& h) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseUInt(text.substr(0, x), 1, kMaxSide, w) && parseUInt(text.substr(x + 1), 1, kMaxSide, h);
}

}  // namespace

// "A=b=c" gives name "A" and value "b=c"; "A=" is accepted with an empty value, "=v" and "A" are
// not.
bool splitSetting(const std::string& setting, std::string& name, std::string& value) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = setting.substr(0, eq);
    value = setting.substr(eq + 1);
    return true;
}

bool parseArguments(const std::vector<std::string>& args, Arguments& out, std::string& error) {
    // Resets every field, so nothing from an earlier call leaks into the result, even on failure.
    out = Arguments();
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& command = args[0];
    // Help is recognised only as the first word; anywhere later it would be an unknown option.
    if (command == "help" || command == "--help" || command == "-h") {
        out.command = Command::Help;
        return true;
    }
    if (command == "info") {
        out.command = Command::Info;
    } else if (command == "render") {
        out.command = Command::Render;
    } else {
        error = "unknown command '" + command + "'";
        return false;
    }

    RenderOptions& r = out.render;
    bool haveModule = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        // Anything not starting with "--", including "-" and "-x", counts as the module, and only
        // one is allowed.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (haveModule) {
                error = "unexpected argument '" + arg + "'";
                return false;
            }
            out.module = arg;
            haveModule = true;
            continue;
        }
        // Info accepts the module alone, so any option after it is an error.
        if (out.command != Command::Render) {
            error = "'info' takes no option '" + arg + "'";
            return false;
        }
        std::string value;
        bool inlineValue = false;
        // "--width=800" splits at its first '=' into name and value; "--width 800" takes the value
        // from the next word below.
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        if (arg == "--pattern") {
            if (inlineValue) {
                error = "--pattern takes no value";
                return false;
            }
            r.pattern = true;
            continue;
        }
        // Every option except --pattern needs a value; names outside this list fail before any
        // value is consumed.
        static const char* const kWithValue[] = {"--out",    "--width",  "--height",        "--frames",
                                                 "--fps",    "--set",    "--input",         "--hardware-size",
                                                 "--prefix", "--documents"};
        bool known = false;
        for (const char* k : kWithValue) known = known || arg == k;
        if (!known) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next word is consumed as the value even if it starts with "--".
            value = args[++i];
        }
        bool ok = true;
        if (arg == "--out") {
            ok = !value.empty();
            r.outDir = value;
        } else if (arg == "--width") {
            ok = parseUInt(value, 1, kMaxSide, r.width);
        } else if (arg == "--height") {
            ok = parseUInt(value, 1, kMaxSide, r.height);
        } else if (arg == "--frames") {
            ok = parseUInt(value, 1, kMaxFrames, r.frames);
        } else if (arg == "--fps") {
            ok = parseFps(value, r.fps);
        } else if (arg == "--set") {
            std::string name, v;
            ok = splitSetting(value, name, v);
            // The setting is kept whole, "Name=value"; splitSetting only validates it.
            r.settings.push_back(value);
        } else if (arg == "--input") {
            ok = !value.empty();
            r.inputFile = value;
        } else if (arg == "--hardware-size") {
            ok = parseSize(value, r.hardwareWidth, r.hardwareHeight);
        } else if (arg == "--prefix") {
            // The prefix becomes part of a file name, so an empty prefix or one holding a '/' or
            // '\\' is rejected.
            ok = !value.empty() && value.find_first_of("/\\") == std::string::npos;
            r.prefix = value;
        } else if (arg == "--documents") {
            ok = !value.empty();
            r.documentsDir = value;
        }
        if (!ok) {
            error = "bad value '" + value + "' for " + arg;
            return false;
        }
    }
    // These checks need every option seen, so they wait until the loop ends; the module may appear
    // before or after the options.
    if (!haveModule) {
        error = "no module given";
        return false;
    }
    if (out.command == Command::Render) {
        if (r.outDir.empty()) {
            error = "render needs --out DIR";
            return false;
        }
        if (r.pattern && !r.inputFile.empty()) {
            error = "--input and --pattern exclude each other";
            return false;
        }
    }
    return true;
}

// Static text with the program name spliced in; it states the defaults that RenderOptions holds.
std::string usageText(const std::string& program) {
    return "usage:\n"
           "  " + program + " info MODULE\n"
           "  " + program + " render MODULE --out DIR [--width W] [--height H] [--frames N] [--fps F]\n"
           "      [--set \"Name=value\" ...] [--input FILE.png | --pattern] [--hardware-size WxH]\n"
           "      [--prefix NAME] [--documents DIR]\n"
           "\n"
           "info    prints what the module tells a host: identity, capabilities, every parameter.\n"
           "render  instantiates the module at W x H (default 640 x 360), sets the parameters by name\n"
           "        (numbers; text for text and file parameters; option names for options), feeds an\n"
           "        effect the PNG or the built-in test pattern (default), renders N frames (default 1)\n"
           "        at F frames per second (default 60) in real time and writes DIR/NAME-0000.png ...\n"
           "        (NAME defaults to \"frame\"). --hardware-size pads the input texture to W x H.\n"
           "        --documents DIR makes the module read the host's advanced output setups from DIR\n"
           "        (\"DIR/Resolume Arena/...\") instead of the user's Documents folder.\n";
}

}  // namespace tmzhost
