/*
 * Builds the host tool's command line on CLI11: three subcommands (info, render, help) whose
 * options write straight into Arguments, while options needing our own number parsing land as text
 * in a Raw. parseArguments first rejects a line that does not open with a command, then hands
 * CLI11 the words reversed, maps its help request and errors to Arguments or a message, names the
 * first leftover word through unexpected(), and lastly runs finish(), which converts the Raw texts
 * and checks options against one another. Validators built by check() and wholeNumber() reject bad
 * text during parsing, so finish() can ignore its parsers' results. usageText() builds the same
 * app afresh only to print it.
 */
#include "host/cli/args.h"
#include "host/support/numbers.h"

#include "ffgl/host_folders.h"
#include "host/encode/outputs.h"
#include "host/session/settings.h"
#include "host/plan/gif_timing.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmzhost {

namespace {

// Same limits as the range checks in wholeNumber(); kMaxFrames also caps the frames that --seconds
// produces.
constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxFrames = 1000000;
// Below one frame a second an export is a slide show; above 1000 no player keeps up.
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 1000.0;
// One day, in seconds.
constexpr double kMaxSeconds = 86400.0;

// Decimal digits only: CLI11's own conversion also takes hex and octal ("010" is 8).
bool parseUInt(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& out) {
    // At most 9 digits keeps v below 10^9, so the uint32_t sum cannot wrap before the range check.
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// A decimal number above `lo` (or from `lo` with `fromLo`) up to `hi`.
bool parseReal(const std::string& text, double lo, double hi, double& out, bool fromLo = false) {
    double v = 0.0;
    // The lower end is open unless `fromLo`: parseReal("0", 0, 600, v) fails, but with fromLo it
    // passes, which is how --warmup accepts 0 while --seconds and --ready-timeout do not.
    if (!parseDecimal(text, v) || v < lo || (v == lo && !fromLo) || v > hi) return false;
    out = v;
    return true;
}

bool parseSize(const std::string& text, uint32_t& w, uint32_t& h) {
    // Splits at the first 'x' or 'X': "1920X1080" parses, "1920x" and "1x2x3" do not.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseUInt(text.substr(0, x), 1, kMaxSide, w) && parseUInt(text.substr(x + 1), 1, kMaxSide, h);
}

// -1 marks a character that is not a hex digit; parseColour rejects on it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A CLI11 check from a predicate on the text; the message follows the option's name.
CLI::Validator check(std::function<bool(const std::string&)> ok, std::string what) {
    // A CLI11 validator signals success with an empty string; any other string becomes the error
    // text.
    return CLI::Validator(
        [ok, what](std::string& text) { return ok(text) ? std::string() : "'" + text + "' is not " + what; }, "");
}

// Also rewrites the text without leading zeros, which CLI11 would read as octal.
CLI::Validator wholeNumber(uint32_t lo, uint32_t hi) {
    // The message is built once and captured, not rebuilt on each check.
    const std::string what = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, what](std::string& text) {
            uint32_t v = 0;
            if (!parseUInt(text, lo, hi, v)) return "'" + text + "' is not " + what;
            // Turns "010" into "10", so CLI11's later conversion into the uint32_t gives 10 rather
            // than 8.
            text = std::to_string(v);
            return std::string();
        },
        "");
}

// Two lowercase hex digits per channel, high nibble first: Rgb{255, 0, 16} gives "#ff0010", which
// parseColour reads back as the same colour.
std::string hexColour(Rgb c) {
    static const char kHex[] = "0123456789abcdef";
    std::string s = "#";
    for (uint8_t v : {c.r, c.g, c.b}) {
        s += kHex[v >> 4];
        s += kHex[v & 15];
    }
    return s;
}

// Strings as CLI11 sees them, turned into numbers once the line parsed.
struct Raw {
    // Each is empty when its option was not given, except background, which defineRender presets;
    // finish() tests emptiness to keep a RenderOptions default.
    std::string hardwareSize;
    std::string background;
    std::string seconds;
    std::string fps;
    std::string warmup;
    std::string readyTimeout;
};

// Breaks a help text into lines that fit beside CLI11's option column in 80 columns.
std::string wrap(const std::string& text, size_t width = 50) {
    // Splits only at spaces and collapses runs of them; a word longer than `width` still goes on a
    // line of its own. With width 50, a 45-character line followed by a 6-character word needs 45
    // + 1 + 6 = 52 columns, so the word starts a new line.
    std::string out, line, word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') flush();
        else word += c;
    }
    flush();
    // The last line gets no newline, leaving the ending to CLI11's formatter.
    return out + line;
}

// Our own left column: CLI11's also lists "Excludes:" and the type, which the text already says.
void describe(CLI::Option* option, const std::string& left, const std::string& text) {
    option->option_text(left.empty() ? " " : left);  // empty would bring CLI11's own back
    // Takes the first word as the type name in CLI11's messages ("PATH (required)" gives "PATH");
    // a column starting with '(' has none.
    if (!left.empty() && left[0] != '(') option->type_name(left.substr(0, left.find(' ')));  // for its messages
    option->description(wrap(text));
}

void defineRender(CLI::App& render, Arguments& a, Raw& raw) {
    RenderOptions& r = a.render;
    // The positional module; CLI11 reports its absence as a required option.
    describe(render.add_option("MODULE", a.module)->required(), "(required)", "the module file (.so on Linux, .dll on Windows)");
    describe(render.add_option("--out", r.out)
                 ->required()
                 ->check(check([](const std::string& t) { return !t.empty(); }, "a path")),
             "PATH (required)",
             "where the frames go, chosen by the extension: " + outputFormatsText() +
                 "; a path without an extension is a folder of PNG frames (made if missing). MP4, MOV and "
                 "WebM are encoded by ffmpeg, found on PATH. A file gets its name only once it is complete");
    // Accepts only the codec names that outputFormats() lists, skipping formats whose codec is
    // empty.
    describe(render.add_option("--codec", r.codec)
                 ->check(check(
                     [](const std::string& t) {
                         for (const OutputFormat& f : outputFormats())
                             if (*f.codec != '\0' && t == f.codec) return true;
                         return false;
                     },
                     "hap, hapq or prores")),
             "hap|hapq|prores",
             "the codec of a .mov: hap (HAP with alpha, the default), hapq (HAP Q: finer colour, no alpha) or "
             "prores (ProRes 4444 with alpha)");
    describe(render.add_option("--width", r.width)->check(wholeNumber(1, kMaxSide)), "W",
             "frame width in pixels (default 640)");
    describe(render.add_option("--height", r.height)->check(wholeNumber(1, kMaxSide)), "H",
             "frame height in pixels (default 360)");
    // Kept in a variable so that --seconds can exclude it.
    CLI::Option* frames = render.add_option("--frames", r.frames)->check(wholeNumber(1, kMaxFrames));
    describe(frames, "N", "number of frames (default 1)");
    // Held as text so "auto" can pass alongside numbers; finish() turns it into seconds and
    // frames.
    describe(render.add_option("--seconds", raw.seconds)
                 ->check(check([](const std::string& t) { double v; return t == "auto" || parseReal(t, 0.0, kMaxSeconds, v); },
                               "a number of seconds above 0, at most " + numberText(kMaxSeconds)))
                 ->excludes(frames),
             "S|auto",
             "loop length, instead of --frames (the two exclude each other): writes round(S x F) frames, "
             "so that the frame after the last would be S seconds after the first. 'auto' finds the "
             "shortest length after which the settings show the first frame again (slide, Pop, Spin, "
             "animated GIFs), so the loop closes without a seam (when none does within 60 s, a setting may be "
             "nudged by a hair, unseen, so that one does; the note gives the --set that draws it again); a "
             "number that is not a whole number of such loops gets a warning naming the nearest lengths that are");
    const std::string fpsRange = "from " + numberText(kMinFps) + " to " + numberText(kMaxFps);
    // The lower end is inclusive here (fromLo), so exactly 1 fps is accepted.
    describe(render.add_option("--fps", raw.fps)
                 ->check(check([](const std::string& t) { double v; return parseReal(t, kMinFps, kMaxFps, v, true); },
                               "a number of frames per second " + fpsRange)),
             "F",
             "frames per second, " + fpsRange + " (default " + numberText(r.fps) + "). Frame k shows the module at k / F seconds on the host's "
             "timeline, however long each frame takes to draw. A GIF plays at most " + numberText(kGifMaxFps) +
                 " (its delays are whole hundredths, at least 2): without --fps it gets the highest rate up to " +
                 numberText(kGifMaxFps) + " at which the loop closes soonest");
    describe(render.add_option("--warmup", raw.warmup)
                 ->check(check([](const std::string& t) { double v; return parseReal(t, 0.0, 600.0, v, true); },
                               "a number of seconds from 0 to 600")),
             "S",
             "hold the time at 0 for at least S seconds before the first frame (default 0). Not needed "
             "for pictures and setups: the first frame waits until the module has loaded them");
    describe(render.add_option("--ready-timeout", raw.readyTimeout)
                 ->check(check([](const std::string& t) { double v; return parseReal(t, 0.0, 3600.0, v); },
                               "a number of seconds above 0, at most 3600")),
             "S",
             "fail when the module is still loading its pictures or setups after S seconds (default 60)");
    describe(render.add_flag("--allow-missing", r.allowMissing), "",
             "draw a picture the module cannot read or decode (\"Image A\" naming a missing file) as the "
             "module's badge, with a note, instead of failing the render");
    describe(render.add_option("--set", r.settings)
                 ->allow_extra_args(false)
                 ->check(check(
                     [](const std::string& t) {
                         std::string n, v;
                         return splitSetting(t, n, v);
                     },
                     "\"Name=value\"")),
             "\"Name=value\"",
             "sets a parameter by name before the first frame; repeatable. Numbers for numeric "
             "parameters, option names for options, on/off for switches, text for text and file "
             "parameters");
    // Kept in a variable so that --pattern can exclude it.
    CLI::Option* input = render.add_option("--input", r.inputFile)
                             ->check(check([](const std::string& t) { return !t.empty(); }, "a file name"));
    describe(input, "FILE", "picture fed to an effect (PNG, JPEG, GIF, BMP, TGA, PSD); excludes --pattern");
    describe(render.add_flag("--pattern", r.pattern)->excludes(input), "",
             "feed an effect the built-in test pattern (the default without --input)");
    describe(render.add_option("--hardware-size", raw.hardwareSize)
                 ->check(check([](const std::string& t) { uint32_t w, h; return parseSize(t, w, h); }, "WxH")),
             "WxH", "pad the input texture to W x H, as hosts with power-of-two textures do");
    describe(render.add_option("--prefix", r.prefix)
                 ->check(check(
                     [](const std::string& t) { return !t.empty() && t.find_first_of("/\\") == std::string::npos; },
                     "a file name without a folder")),
             "NAME", "PNG frames are named NAME-0000.png, NAME-0001.png, ... (default \"frame\")");
    describe(render.add_option("--documents", r.documentsDir)
                 ->check(check([](const std::string& t) { return !t.empty(); }, "a folder")),
             "DIR",
             std::string("the module reads the host's advanced output setups from DIR (\"DIR/") +
                 ffgl::kHostAppFolders[0] + "/...\") instead of the user's Documents folder");
    // Preset as text so finish() always has a colour to parse, whether or not --background is
    // given.
    raw.background = hexColour(kDefaultBackground);
    describe(render.add_option("--background", raw.background)
                 ->check(check([](const std::string& t) { Rgb c; return parseColour(t, c); }, "#RRGGBB")),
             "#RRGGBB",
             "colour behind the tiles in GIF, MP4 and HAP Q, which keep no alpha (default " +
                 hexColour(kDefaultBackground) + "); PNG frames, WebP, HAP, ProRes and WebM keep the alpha");
}

// Builds the whole command line into `app`, with the values landing in `a` and `raw`.
void define(CLI::App& app, Arguments& a, Raw& raw) {
    // Exactly one subcommand; help is one of them.
    app.require_subcommand(1);
    app.allow_extras();  // inherited by the commands; said in our words by unexpected()
    app.allow_windows_style_options(false);  // "/path/module.dll" is a module, not an option
    // Repeating an option keeps its last value instead of making CLI11 fail.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // as before: the last one counts
    app.footer("Run '" + app.get_name() + " COMMAND --help' for the options of one command.\n");
    app.get_formatter()->column_width(28);
    CLI::App* info = app.add_subcommand("info", wrap("prints what the module tells a host: identity, "
                                                     "capabilities, every parameter"));
    describe(info->add_option("MODULE", a.module)->required(), "(required)", "the module file (.so on Linux, .dll on Windows)");
    // Runs only when that subcommand was parsed, which is how Arguments learns the command.
    info->callback([&a] { a.command = Command::Info; });
    CLI::App* render = app.add_subcommand(
        "render", wrap("instantiates the module at W x H, sets the parameters, feeds an effect a picture "
                       "and draws the frames on its own timeline into PNG files or a loop (GIF, WebP, MP4, HAP, ProRes, WebM)"));
    render->callback([&a] { a.command = Command::Render; });
    defineRender(*render, a, raw);
    CLI::App* help = app.add_subcommand("help", "prints this help");
    help->callback([&a] { a.command = Command::Help; });
}

// CLI11's message on extra arguments lists them back to front; this names the first one.
bool unexpected(const CLI::App& app, std::string& error) {
    // Only subcommands were given extras, so leftovers are looked for on each of them, in order.
    for (const CLI::App* command : app.get_subcommands()) {
        const std::vector<std::string> rest = command->remaining();
        if (rest.empty()) continue;
        const std::string& first = rest.front();
        if (first.size() > 1 && first[0] == '-')
            error = "'" + command->get_name() + "' has no option '" + first.substr(0, first.find('=')) + "'";
        else
            error = "unexpected argument '" + first + "'";
        return true;
    }
    return false;
}

// Checks across options, and the numbers of the options kept as text.
bool finish(Arguments& a, const Raw& raw, std::string& error) {
    // Info and help have nothing in Raw to convert.
    if (a.command != Command::Render) return true;
    RenderOptions& r = a.render;
    // The validators accepted these texts already, so the parsers' results are not checked again.
    if (!raw.hardwareSize.empty()) parseSize(raw.hardwareSize, r.hardwareWidth, r.hardwareHeight);
    parseColour(raw.background, r.background);
    // Checked by the options' validators already; read here with our parser, not CLI11's.
    if (!raw.fps.empty()) parseDecimal(raw.fps, r.fps);
    r.fpsGiven = !raw.fps.empty();
    // A GIF without --fps starts from the highest GIF rate; the planner may lower it later.
    if (!r.fpsGiven && outputKind(r.out) == OutputKind::Gif) r.fps = kGifMaxFps;  // the planner may pick less
    if (!raw.warmup.empty()) parseDecimal(raw.warmup, r.warmupSeconds);
    if (!raw.readyTimeout.empty()) parseDecimal(raw.readyTimeout, r.readyTimeoutSeconds);
    r.autoSeconds = raw.seconds == "auto";
    if (!raw.seconds.empty() && !r.autoSeconds) parseDecimal(raw.seconds, r.seconds);
    OutputKind kind = OutputKind::PngFolder;
    // Checks --out together with --codec; outputKind() writes the error text itself on failure.
    if (!outputKind(r.out, r.codec, kind, error)) return false;
    // One PNG file has no loop to close, so an automatic length makes no sense there.
    if (r.autoSeconds && kind == OutputKind::PngFile) {
        error = "--seconds auto makes a loop, but --out " + r.out + " holds one frame";
        return false;
    }
    // Frames come from round(seconds x fps): 2.5 s at 60 fps gives 150 frames, while 0.4 s at 1
    // fps rounds to 0 and fails. The upper check matters because 86400 s at 1000 fps would be far
    // beyond kMaxFrames.
    if (r.seconds > 0.0) {
        const double frames = std::round(r.seconds * r.fps);
        if (frames < 1.0 || frames > kMaxFrames) {
            error = "--seconds " + numberText(r.seconds) + " at " + numberText(r.fps) + " fps gives " +
                    (frames < 1.0 ? "no frame"
                                  : numberText(frames) + " frames, more than a render writes (" +
                                        std::to_string(kMaxFrames) + ")");
            return false;
        }
        // Replaces --frames, which --seconds excludes, so no value given by the user is lost.
        r.frames = static_cast<uint32_t>(frames);
    }
    return true;
}

}  // namespace

bool parseColour(const std::string& text, Rgb& out) {
    // The '#' is optional: "#1a2B3c" and "1a2B3c" both give {26, 43, 60}; case does not matter.
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6) return false;
    uint8_t v[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hexDigit(digits[size_t(i) * 2]), lo = hexDigit(digits[size_t(i) * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        v[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    // Written only after all six digits parsed, so a bad colour leaves `out` unchanged.
    out = Rgb{v[0], v[1], v[2]};
    return true;
}

bool parseArguments(const std::vector<std::string>& args, Arguments& out, std::string& error,
                    const std::string& program) {
    // Reset first, so a failed parse leaves no values behind.
    out = Arguments();
    // CLI11 would say "A subcommand is required" for both.
    static const char* const kCommands[] = {"info", "render", "help"};
    if (args.empty()) {
        error = "no command given (info, render or help)";
        return false;
    }
    const std::string& first = args[0];
    const bool help = first == "-h" || first == "--help";
    // A leading option such as "-v" or an unknown word is rejected here with the command list,
    // before CLI11 would see it.
    if (!help && std::none_of(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return first == c; })) {
        error = (!first.empty() && first[0] == '-' ? "a command comes first, not '" : "unknown command '") + first +
                "' (info, render or help)";
        return false;
    }
    CLI::App app("A headless FFGL host: loads a module through its exports only.", program);
    Raw raw;
    define(app, out, raw);
    // CLI11's vector overload of parse() reads its words from the back, so the line is reversed to
    // keep the user's order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the line back to front
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // The partial parse may have filled fields, so they are cleared again before reporting
        // help.
        out = Arguments();
        out.command = Command::Help;
        // The help of the command named before --help; all of it without one.
        out.helpText = app.get_subcommands().empty() ? usageText(program) : app.help();
        return true;
    } catch (const CLI::ParseError& e) {
        // CLI11's message already names the option and the validator's text.
        error = e.what();
        return false;
    }
    // Extras were allowed so that this check, not CLI11, words the error about the first leftover.
    if (unexpected(app, error)) return false;
    // The help command prints the whole help, the same as "--help" given alone.
    if (out.command == Command::Help) out.helpText = usageText(program);
    return finish(out, raw, error);
}

// Builds a throwaway app whose values go nowhere; the All format mode lists every subcommand's
// options as well as the top level.
std::string usageText(const std::string& program) {
    CLI::App app("A headless FFGL host: loads a module through its exports only.", program);
    Arguments a;
    Raw raw;
    define(app, a, raw);
    return app.help("", CLI::AppFormatMode::All);
}

}  // namespace tmzhost
