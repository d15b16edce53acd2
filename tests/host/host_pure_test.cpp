// The host tool's pure pieces: the command line, pacing, progress, settings, the listing format, the order of the
// questions put to a module, and the picture row orders.
#include "host/args.h"
#include "host/describe.h"
#include "host/image.h"
#include "host/listing.h"
#include "host/progress.h"
#include "host/settings.h"
#include "host/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace tmzhost {
namespace {

// ---- command line ----

TEST(HostArguments, RenderWithEveryOption) {
    Arguments a;
    std::string error;
    // Mixes spaced and "=" forms. "--set=Image A=x=y.png" keeps everything after the first "=" as
    // the value, and "--frames 005" must read as 5.
    ASSERT_TRUE(parseArguments({"render", "--set", "Speed=100", "m.so", "--out", "dir", "--width=32", "--height", "16",
                                "--frames", "005", "--fps", "29.97", "--set=Image A=x=y.png", "--pattern",
                                "--hardware-size", "64x32", "--prefix", "shot", "--documents", "My Docs",
                                "--background", "#FF8001", "--warmup", "1.5", "--ready-timeout", "90"},
                               a, error))
        << error;
    EXPECT_EQ(a.command, Command::Render);
    EXPECT_EQ(a.module, "m.so");
    const RenderOptions& r = a.render;
    EXPECT_EQ(r.out, "dir");
    EXPECT_EQ(r.width, 32u);
    EXPECT_EQ(r.height, 16u);
    EXPECT_EQ(r.frames, 5u);  // decimal, not octal
    EXPECT_DOUBLE_EQ(r.fps, 29.97);
    // Settings are kept in command-line order, with each value as typed.
    EXPECT_EQ(r.settings, (std::vector<std::string>{"Speed=100", "Image A=x=y.png"}));
    EXPECT_TRUE(r.pattern);
    EXPECT_EQ(r.hardwareWidth, 64u);
    EXPECT_EQ(r.hardwareHeight, 32u);
    EXPECT_EQ(r.prefix, "shot");
    EXPECT_EQ(r.documentsDir, "My Docs");
    // "#FF8001" splits into bytes 0xFF, 0x80, 0x01, that is 255, 128 and 1.
    EXPECT_TRUE(r.background == (Rgb{255, 128, 1}));
    EXPECT_DOUBLE_EQ(r.warmupSeconds, 1.5);
    EXPECT_DOUBLE_EQ(r.readyTimeoutSeconds, 90.0);
}

TEST(HostArguments, Defaults) {
    Arguments a;
    std::string error;
    ASSERT_TRUE(parseArguments({"render", "m.so", "--out", "d"}, a, error));
    EXPECT_EQ(a.render.width, 640u);
    EXPECT_EQ(a.render.height, 360u);
    EXPECT_EQ(a.render.frames, 1u);
    EXPECT_DOUBLE_EQ(a.render.fps, 60.0);
    EXPECT_EQ(a.render.prefix, "frame");
    EXPECT_EQ(a.render.hardwareWidth, 0u);
    EXPECT_EQ(a.render.documentsDir, "");
    EXPECT_FALSE(a.render.pattern);
    EXPECT_TRUE(a.render.background == kDefaultBackground);
    EXPECT_DOUBLE_EQ(a.render.warmupSeconds, 0.0);
    EXPECT_DOUBLE_EQ(a.render.readyTimeoutSeconds, 60.0);
    EXPECT_DOUBLE_EQ(a.render.testFrameDelaySeconds, 0.0);  // no command line reaches it
    // Repeating an option replaces the earlier value rather than refusing it.
    ASSERT_TRUE(parseArguments({"render", "m", "--out", "a", "--width", "3", "--out", "b", "--width", "4"}, a, error));
    EXPECT_EQ(a.render.out, "b");  // the last one counts
    EXPECT_EQ(a.render.width, 4u);
    ASSERT_TRUE(parseArguments({"info", "/plugins/m.dll"}, a, error)) << error;  // not a Windows-style option
    EXPECT_EQ(a.command, Command::Info);
    EXPECT_EQ(a.module, "/plugins/m.dll");
}

TEST(HostArguments, SecondsGiveTheFrameCount) {
    const struct {
        const char* seconds;
        const char* fps;
        uint32_t frames;
    } cases[] = {{"4", "8", 32}, {"1", "29.97", 30}, {"0.5", "60", 30}, {"0.01", "60", 1}, {"2.5", "1", 3}};
    for (const auto& c : cases) {
        Arguments a;
        std::string error;
        ASSERT_TRUE(parseArguments({"render", "m", "--out", "d", "--seconds", c.seconds, "--fps", c.fps}, a, error))
            << error;
        EXPECT_EQ(a.render.frames, c.frames) << c.seconds << " s at " << c.fps;
    }
}

TEST(HostArguments, Colours) {
    const struct {
        const char* text;
        bool ok;
        Rgb colour;
    } cases[] = {
        {"#202028", true, {0x20, 0x20, 0x28}}, {"aBcDeF", true, {0xab, 0xcd, 0xef}}, {"#fff", false, {}},
        {"#1234567", false, {}},               {"#12345g", false, {}},               {"", false, {}},
    };
    for (const auto& c : cases) {
        // got starts non-zero so a successful parse must really overwrite it. On failure its
        // contents are not checked.
        Rgb got{1, 2, 3};
        EXPECT_EQ(parseColour(c.text, got), c.ok) << c.text;
        EXPECT_TRUE(!c.ok || got == c.colour) << c.text;
    }
}

// A bad line gives one line on the error stream, nothing on the output and the usage status.
TEST(HostCommandLine, BadLinesSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{}, "no command given (info, render or help)"},
        {{"paint", "m.so"}, "unknown command 'paint' (info, render or help)"},
        {{"--out", "d"}, "a command comes first, not '--out' (info, render or help)"},
        {{"info"}, "MODULE is required"},
        {{"info", "a.so", "b.so"}, "unexpected argument 'b.so'"},
        {{"info", "a.so", "--out", "d"}, "'info' has no option '--out'"},
        {{"render", "m.so"}, "--out is required"},
        {{"render", "m.so", "--out"}, "--out: 1 required PATH missing"},
        {{"render", "m.so", "--out", "d", "x.so"}, "unexpected argument 'x.so'"},
        {{"render", "m.so", "--out", "d", "--width", "0"}, "--width: '0' is not a whole number from 1 to 16384"},
        {{"render", "m.so", "--out", "d", "--width", "-3"}, "--width: '-3' is not a whole number from 1 to 16384"},
        {{"render", "m.so", "--out", "d", "--height", "0x10"},
         "--height: '0x10' is not a whole number from 1 to 16384"},
        {{"render", "m.so", "--out", "d", "--frames", "2x"}, "--frames: '2x' is not a whole number from 1 to 1000000"},
        {{"render", "m.so", "--out", "d", "--fps", "0"}, "--fps: '0' is not a number above 0, at most 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "nan"}, "--fps: 'nan' is not a number above 0, at most 1000"},
        {{"render", "m.so", "--out", "d", "--seconds", "-1"},
         "--seconds: '-1' is not a number of seconds above 0, at most 86400"},
        {{"render", "m.so", "--out", "d", "--seconds", "2", "--frames", "3"}, "--frames excludes --seconds"},
        {{"render", "m.so", "--out", "d", "--seconds", "0.001"}, "--seconds 0.001 at 60 fps gives no frame"},
        {{"render", "m.so", "--out", "d", "--set", "NoEquals"}, "--set: 'NoEquals' is not \"Name=value\""},
        {{"render", "m.so", "--out", "d", "--set", "=5"}, "--set: '=5' is not \"Name=value\""},
        {{"render", "m.so", "--out", "d", "--hardware-size", "64"}, "--hardware-size: '64' is not WxH"},
        {{"render", "m.so", "--out", "d", "--hardware-size", "0x8"}, "--hardware-size: '0x8' is not WxH"},
        {{"render", "m.so", "--out", "d", "--prefix", "a/b"}, "--prefix: 'a/b' is not a file name without a folder"},
        {{"render", "m.so", "--out", "d", "--input", "a.png", "--pattern"}, "--input excludes --pattern"},
        {{"render", "m.so", "--out", "d", "--colour", "red"}, "'render' has no option '--colour'"},
        {{"render", "m.so", "--out", "d", "--documents="}, "--documents: 1 required DIR missing"},
        {{"render", "m.so", "--out", "d", "--background", "red"}, "--background: 'red' is not #RRGGBB"},
        {{"render", "m.so", "--out", "d", "--ready-timeout", "0"},
         "--ready-timeout: '0' is not a number of seconds above 0, at most 3600"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        // Each case must exit with the usage status, write one error line that ends by pointing at
        // --help, and leave the output stream empty.
        EXPECT_EQ(runTool(c.args, out, err), kExitUsage) << c.line;
        EXPECT_EQ(err.str(), "error: " + std::string(c.line) + " (try 'logotrain-host --help')\n");
        EXPECT_EQ(out.str(), "");
    }
}

TEST(HostCommandLine, HelpDescribesEveryOption) {
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> parts;
    } cases[] = {
        {{"--help"}, {"Usage: logotrain-host", "info", "render", "--out PATH", "--seconds S", "--background"}},
        {{"help"}, {"info", "render", "--out PATH", "--frames N"}},
        {{"info", "-h"}, {"Usage: logotrain-host info [OPTIONS] MODULE"}},
        {{"render", "m.so", "--help"},
         {"Usage: logotrain-host render [OPTIONS] MODULE", "--out PATH (required)", "--width W", "--height H",
          "--frames N", "--seconds S", "--fps F", "--set \"Name=value\"", "--input FILE", "--pattern",
          "--hardware-size WxH", "--prefix NAME", "--documents DIR", "--background #RRGGBB", "NAME.gif",
          "--warmup S", "--ready-timeout S"}},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runTool(c.args, out, err), kExitOk);
        EXPECT_EQ(err.str(), "");
        for (const char* part : c.parts) EXPECT_NE(out.str().find(part), std::string::npos) << part << " in\n" << out.str();
    }
    // Every option of render has a text of its own, not CLI11's filler.
    std::ostringstream out, err;
    // The exit status is ignored here; only the help text is inspected.
    runTool({"render", "--help"}, out, err);
    EXPECT_EQ(out.str().find("Excludes"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("TEXT"), std::string::npos) << out.str();
}

// ---- progress ----

TEST(HostProgress, BarText) {
    const struct {
        uint32_t done, total;
        double elapsed;
        const char* text;
    } cases[] = {
        {0, 32, 0.0, "[........................]  0/32 frames  0:00.0 elapsed  -:--.- left"},
        {16, 32, 2.0, "[############............]  16/32 frames  0:02.0 elapsed  0:02.0 left"},
        {1, 3, 0.5, "[########................]  1/3 frames  0:00.5 elapsed  0:01.0 left"},
        {32, 32, 75.04, "[########################]  32/32 frames  1:15.0 elapsed  0:00.0 left"},
    };
    // The bar is 24 cells filled in proportion to done/total: 16/32 fills 12 and 1/3 fills 8. Time
    // left is elapsed / done x (total - done), so 2.0 / 16 x 16 = 2.0 s. With nothing done it
    // shows dashes. 75.04 s prints as 1:15.0.
    for (const auto& c : cases) EXPECT_EQ(progressBar(c.done, c.total, c.elapsed), c.text);
}

TEST(HostProgress, QuartersInALog) {
    const struct {
        uint32_t done, total;
        int quarter;
    } cases[] = {{0, 32, 0}, {7, 32, 0}, {8, 32, 1}, {9, 32, 0}, {24, 32, 3}, {32, 32, 4}, {33, 32, 0},
                 {1, 3, 1},  {2, 3, 2},  {3, 3, 4},  {1, 1, 4}};
    // The cases fit reporting a quarter on the frame where done x 4 / total, floored, first
    // reaches it; otherwise 0. 8/32 gives 1, 9/32 gives 0, and 2/3 floors 8/3 to 2. For 3/3 the
    // answer jumps to 4, so quarter 3 is never reported for three frames. Counts past the total
    // give 0.
    for (const auto& c : cases) EXPECT_EQ(quarterReached(c.done, c.total), c.quarter) << c.done << "/" << c.total;

    std::ostringstream log;
    {
        // With the terminal flag off, only quarter lines are written. Times print to tenths: 2 x
        // 0.125 = 0.25 shows as 0:00.3.
        Progress p(log, 8, false);
        for (uint32_t i = 1; i <= 8; ++i) p.update(i, i * 0.125);
    }
    EXPECT_EQ(log.str(),
              "render: 25% (2/8 frames, 0:00.3)\nrender: 50% (4/8 frames, 0:00.5)\n"
              "render: 75% (6/8 frames, 0:00.8)\nrender: 100% (8/8 frames, 0:01.0)\n");
}

TEST(HostProgress, TerminalLineIsRedrawnInPlace) {
    std::ostringstream term;
    {
        // The inner block ends p's life before the text is read, so anything written on
        // destruction is counted too.
        Progress p(term, 100, true);
        for (uint32_t i = 1; i <= 100; ++i) p.update(i, i * 0.01);  // a second in all
    }
    const std::string text = term.str();
    const auto redraws = std::count(text.begin(), text.end(), '\r');
    // A hundred updates spread over one second must give roughly ten carriage-return redraws, not
    // one per update.
    EXPECT_GE(redraws, 9);    // about ten a second
    EXPECT_LE(redraws, 12);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);  // one line, ended once
    EXPECT_NE(text.find("\r[########################]  100/100 frames  0:01.0 elapsed  0:00.0 left\n"),
              std::string::npos);
    std::ostringstream single;
    // A one-frame render writes nothing, not even the finished bar.
    Progress(single, 1, true).update(1, 0.5);
    EXPECT_EQ(single.str(), "");  // nothing for one frame
}

// ---- a module description built by hand ----

ParamInfo floatParam(uint32_t index, const char* name, uint32_t type, float def, float lo, float hi,
                     const char* group) {
    // Builds a parameter whose every question succeeded. In the listing, a text pair whose flag is
    // false prints (null), and a word pair whose flag is true prints (fails), as broken.name and
    // capTopLeft show below.
    ParamInfo p;
    p.index = index;
    p.name = {true, name};
    p.type = {false, type};
    p.defaultValue = def;
    p.rangeOk = true;
    p.rangeMin = lo;
    p.rangeMax = hi;
    p.visible = {false, 1};
    p.groupOk = true;
    p.group = group;
    return p;
}

ModuleInfo sampleModule() {
    // Covers the listing's odd cases in one module. The option's default 2 lies outside its 0..1
    // range, its second option has no name, the file parameter has extensions and a separator, and
    // parameter 3 fails on name, range and group and has a NaN default.
    ModuleInfo m;
    m.apiMajor = 2;
    m.apiMinor = 1;
    m.id = "KQX9";
    m.name = "Sample";
    m.type = 1;
    m.extendedOk = true;
    m.versionMajor = 1;
    m.versionMinor = 0;
    m.description = {true, "Line one\nsays \"hi\""};
    m.about = {false, ""};
    m.capSetTime = {false, 1};
    m.capMinInputs = {false, 0};
    m.capMaxInputs = {false, 0};
    m.capTopLeft = {true, ffgl::kFail};
    m.params.push_back(floatParam(0, "Speed", ffgl::kTypeStandard, 0.3f, -1.0f, 400.0f, "Motion"));
    ParamInfo option = floatParam(1, "Direction", ffgl::kTypeOption, 2.0f, 0.0f, 1.0f, "Motion");
    option.elementCount = {false, 2};
    option.options = {{{true, "Left"}, 0.0f}, {{false, ""}, 1.0f}};
    m.params.push_back(option);
    ParamInfo file = floatParam(2, "Image A", ffgl::kTypeFile, 0.0f, 0.0f, 1.0f, "");
    file.defaultText = {true, ""};
    file.extensionCount = {false, 2};
    file.extensions = {{true, "png"}, {true, "jpg"}};
    file.separatorCount = {false, 1};
    file.separators = {{false, 3}};
    m.params.push_back(file);
    ParamInfo broken = floatParam(3, "", 12, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, "");
    broken.name = {false, ""};
    broken.rangeOk = false;
    broken.groupOk = false;
    broken.usage = {false, 1};
    m.params.push_back(broken);
    return m;
}

TEST(HostListing, FixedFormat) {
    // Floats print with up to nine significant digits (0.3f shows as 0.300000012). The
    // description's newline and quotes are escaped. Failed answers print (fails) and missing texts
    // print (null).
    const std::string expected =
        "plugin\n"
        "  id: \"KQX9\"\n"
        "  name: \"Sample\"\n"
        "  type: 1 (source)\n"
        "  api version: 2.1\n"
        "  initialise: 0\n"
        "  plugin version: 1.0\n"
        "  description: \"Line one\\x0asays \\\"hi\\\"\"\n"
        "  about: (null)\n"
        "  min inputs: 0\n"
        "  max inputs: 0\n"
        "  set time: 1\n"
        "  top-left textures: (fails)\n"
        "parameters: 4\n"
        "  [0] \"Speed\"\n"
        "    type: 10 (standard)\n"
        "    group: \"Motion\"\n"
        "    default: 0.300000012\n"
        "    range: -1 .. 400\n"
        "    visible: 1\n"
        "  [1] \"Direction\"\n"
        "    type: 11 (option)\n"
        "    group: \"Motion\"\n"
        "    default: 2\n"
        "    range: 0 .. 1\n"
        "    visible: 1\n"
        "    options: 2\n"
        "      [0] \"Left\" = 0\n"
        "      [1] (null) = 1\n"
        "  [2] \"Image A\"\n"
        "    type: 14 (file)\n"
        "    group: \"\"\n"
        "    default: \"\"\n"
        "    range: 0 .. 1\n"
        "    visible: 1\n"
        "    extensions: 2 \"png\" \"jpg\"\n"
        "    separators: 1 3\n"
        "  [3] (null)\n"
        "    type: 12 (buffer)\n"
        "    group: (fails)\n"
        "    default: nan\n"
        "    range: (fails)\n"
        "    visible: 1\n"
        "    usage: 1\n";
    EXPECT_EQ(formatListing(sampleModule()), expected);
}

TEST(HostListing, FloatsAreTheSameOnEveryLibrary) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.05f, "0.0500000007"},
        {-720.0f, "-720"},
        {1e30f, "1.00000002e+30"},
        {1e-7f, "1.00000001e-07"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    // Output matches nine significant digits with a two-digit exponent. Negative zero keeps its
    // sign, but a negative NaN prints as plain "nan".
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value), c.text);
}

TEST(HostListing, QuotedEscapesWhatWouldBreakALine) {
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("a\\b\"c"), "\"a\\\\b\\\"c\"");
    // Control bytes and 0x7f become two-digit lowercase \x escapes, while bytes from 0x80 up pass
    // through, so UTF-8 text stays readable.
    EXPECT_EQ(quoted(std::string("\r\n\t\x7f", 4)), "\"\\x0d\\x0a\\x09\\x7f\"");
    EXPECT_EQ(quoted("Gr\xc3\xbc\xc3\x9f"), "\"Gr\xc3\xbc\xc3\x9f\"");  // UTF-8 passes unchanged
}

// ---- settings ----

TEST(HostSettings, ResolvesByType) {
    ModuleInfo m = sampleModule();
    ParamInfo flag = floatParam(4, "Pop", ffgl::kTypeBoolean, 0.0f, 0.0f, 1.0f, "");
    m.params.push_back(flag);
    // Gives the sample's unnamed second option a name, so an option can be matched by name without
    // regard to case.
    m.params[1].options[1].name = {true, "Each Slice"};
    const struct {
        const char* setting;
        uint32_t index;
        bool isText;
        float number;
        const char* text;
    } cases[] = {
        {"Speed=100", 0, false, 100.0f, ""},
        {"Speed=-1e3", 0, false, -1000.0f, ""},
        {"Direction=1", 1, false, 1.0f, ""},
        {"Direction=Left", 1, false, 0.0f, ""},
        {"Direction=each slice", 1, false, 1.0f, ""},
        {"Image A=C:\\logos\\a=b.png", 2, true, 0.0f, "C:\\logos\\a=b.png"},
        {"Image A=", 2, true, 0.0f, ""},
        {"Pop=on", 4, false, 1.0f, ""},
        {"Pop=False", 4, false, 0.0f, ""},
    };
    for (const auto& c : cases) {
        ParamValue v;
        std::string error;
        ASSERT_TRUE(resolveSetting(m, c.setting, v, error)) << c.setting << ": " << error;
        EXPECT_EQ(v.index, c.index) << c.setting;
        EXPECT_EQ(v.isText, c.isText) << c.setting;
        // Exact float equality holds because each case's number is exactly representable.
        EXPECT_EQ(v.number, c.number) << c.setting;
        EXPECT_EQ(v.text, c.text) << c.setting;
    }
}

TEST(HostSettings, RefusesWhatCannotBeSent) {
    const ModuleInfo m = sampleModule();
    const struct {
        const char* setting;
        const char* errorPart;
    } cases[] = {
        {"speed=1", "no parameter 'speed'"},
        {"Speed=fast", "not a number"},
        {"Speed=", "not a number"},
        {"Speed=1.5x", "not a number"},
        {"Direction=Sideways", "Left"},
        {"Speed", "Name=value"},
    };
    for (const auto& c : cases) {
        ParamValue v;
        std::string error;
        EXPECT_FALSE(resolveSetting(m, c.setting, v, error)) << c.setting;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// ---- the questions, as a host asks them ----

class ScriptedModule {
public:
    ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input, void* instance) {
        EXPECT_EQ(instance, nullptr) << "describing needs no instance";
        codes.push_back(code);
        const uint32_t index = input.UIntValue;
        switch (code) {
            case ffgl::kGetInfo: return ffgl::fromPointer(&info);
            case ffgl::kGetExtendedInfo: return ffgl::fromPointer(nullptr);
            case ffgl::kGetNumParameters: return ffgl::fromUInt(2);
            case ffgl::kGetParameterName: return ffgl::fromPointer(index == 0 ? "Mode" : "Path");
            case ffgl::kGetParameterType: return ffgl::fromUInt(index == 0 ? ffgl::kTypeOption : ffgl::kTypeFile);
            case ffgl::kGetParameterDefault:
                return index == 0 ? ffgl::fromUInt(0) : ffgl::fromPointer("x.png");
            case ffgl::kGetNumParameterElements: return ffgl::fromUInt(2);
            case ffgl::kGetParameterElementName: return ffgl::fromPointer("E");
            case ffgl::kGetNumFileParameterExtensions: return ffgl::fromUInt(1);
            case ffgl::kGetFileParameterExtension: return ffgl::fromPointer("png");
            case ffgl::kGetNumElementSeparators: return ffgl::fromUInt(index == 0 ? 1 : 0);
            case ffgl::kGetParamGroup: {
                // Fills every byte it may, with no NUL, as the plugin side does for long names.
                auto* q = static_cast<ffgl::GetStringQuery*>(input.PointerValue);
                // Parameter 1's group fills the whole offered buffer with 'g' and no terminator,
                // so describe must cap the text at the buffer size.
                const std::string group = q->parameterNumber == 0 ? "Motion" : std::string(q->stringBuffer.maxToWrite, 'g');
                std::memcpy(q->stringBuffer.address, group.data(), group.size());
                return ffgl::fromUInt(0);
            }
            case ffgl::kGetRange: return ffgl::fromUInt(ffgl::kFail);
            default: return ffgl::fromUInt(0);
        }
    }
    // The name field is filled with sixteen characters and no terminator, and the last field is 0.
    ffgl::PluginInfo info{2, 1, {'A', 'B', 'C', 'D'}, {'S', 'i', 'x', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r', 's', ' ', '!', '!'}, 0};
    std::vector<uint32_t> codes;
};

TEST(HostDescribe, AsksInTheOrderOfARealHost) {
    ScriptedModule fake;
    ModuleInfo m;
    std::string error;
    ASSERT_TRUE(describe([&fake](uint32_t c, ffgl::FFMixed in, void* inst) { return fake.call(c, in, inst); }, m,
                         error))
        << error;
    // The exact codes and their order are compared as a whole, so a change in which questions
    // describe asks, or when, fails here even if the result is the same. The option block is
    // longer than the file block because of its two elements and one separator.
    const std::vector<uint32_t> expected = {
        0, 34, 13, 10, 10, 10, 10, 4,
        5, 15, 6, 41, 31, 35, 36, 35, 36, 45, 47, 48, 50, 32,  // option parameter with one separator
        5, 15, 6, 41, 43, 44, 45, 47, 50, 32,                  // file parameter
    };
    EXPECT_EQ(fake.codes, expected);
    EXPECT_EQ(m.name, "Sixteen chars !!");  // the 16-byte field without a NUL
    EXPECT_EQ(m.id, "ABCD");
    EXPECT_FALSE(m.extendedOk);
    ASSERT_EQ(m.params.size(), 2u);
    EXPECT_EQ(m.params[0].group, "Motion");
    EXPECT_FALSE(m.params[0].rangeOk);
    EXPECT_EQ(m.params[1].defaultText.value, "x.png");
    // The group is exactly as long as the buffer describe offered, which shows the buffer is 256
    // bytes and the copy stopped there.
    EXPECT_EQ(m.params[1].group.size(), 256u);  // not run past the buffer
    // findParam matches case-sensitively and gives -1 for an unknown name.
    EXPECT_EQ(m.findParam("Path"), 1);
    EXPECT_EQ(m.findParam("path"), -1);
}

TEST(HostDescribe, FailsWithoutIdentityOrCount) {
    // Each pass fails one of the two questions describe cannot do without; describe must then
    // return false and say why.
    for (uint32_t failing : {uint32_t(ffgl::kGetInfo), uint32_t(ffgl::kGetNumParameters)}) {
        ffgl::PluginInfo info{2, 1, {'A', 'B', 'C', 'D'}, {}, 0};
        ModuleInfo m;
        std::string error;
        EXPECT_FALSE(describe(
            [&](uint32_t code, ffgl::FFMixed, void*) {
                if (code == failing) return ffgl::fromUInt(ffgl::kFail);
                return code == ffgl::kGetInfo ? ffgl::fromPointer(&info) : ffgl::fromUInt(0);
            },
            m, error));
        EXPECT_FALSE(error.empty());
    }
}

// ---- pictures ----

TEST(HostImage, PatternMarksItsTopLeftCorner) {
    // Only the top-left pixel must carry the corner colour, so a flip on either axis shows up. The
    // pad colour must never appear and every pixel must be opaque, even at 1x1.
    const Image img = makeTestPattern(64, 48);
    ASSERT_EQ(img.rgba.size(), 64u * 48u * 4u);
    EXPECT_EQ(std::memcmp(img.pixel(0, 0), kCornerColour, 4), 0);
    EXPECT_NE(std::memcmp(img.pixel(63, 0), kCornerColour, 4), 0);
    EXPECT_NE(std::memcmp(img.pixel(0, 47), kCornerColour, 4), 0);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        ASSERT_NE(std::memcmp(&img.rgba[i], kPadColour, 4), 0) << "pad colour must stand out";
        ASSERT_EQ(img.rgba[i + 3], 255);
    }
    const Image tiny = makeTestPattern(1, 1);
    EXPECT_EQ(std::memcmp(tiny.pixel(0, 0), kCornerColour, 4), 0);
}

TEST(HostImage, TextureRowsStartAtTheBottomAndPadTheRest) {
    Image img;
    img.width = 2;
    img.height = 2;
    img.rgba = {1, 1, 1, 1, 2, 2, 2, 2,   // top row
                3, 3, 3, 3, 4, 4, 4, 4};  // bottom row
    // Into a 3x3 texture, the bottom picture row becomes texture row 0 and the top row becomes row
    // 1. The unused right column and top row are filled with the pad colour.
    const std::vector<uint8_t> tex = textureRows(img, 3, 3);
    ASSERT_EQ(tex.size(), 3u * 3u * 4u);
    auto at = [&](uint32_t x, uint32_t row) { return &tex[(row * 3 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 3);
    EXPECT_EQ(at(1, 0)[0], 4);
    EXPECT_EQ(at(0, 1)[0], 1);
    EXPECT_EQ(at(1, 1)[0], 2);
    for (auto [x, row] : {std::pair<uint32_t, uint32_t>{2, 0}, {2, 1}, {0, 2}, {2, 2}}) {
        EXPECT_EQ(std::memcmp(at(x, row), kPadColour, 4), 0) << x << "," << row;
    }
}

TEST(HostImage, FlipRows) {
    std::vector<uint8_t> rows = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // Width 1 and height 3 swap rows 0 and 2, leaving the middle row in place. A single row stays
    // as it was.
    flipRows(rows, 1, 3);
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
    std::vector<uint8_t> one = {9, 9, 9, 9};
    flipRows(one, 1, 1);
    EXPECT_EQ(one[0], 9);
}

TEST(HostImage, PremultipliedToStraightAlpha) {
    const struct {
        uint8_t in[4], out[4];
    } cases[] = {
        {{100, 50, 0, 200}, {128, 64, 0, 200}},      // 100 x 255 / 200 = 127.5, rounded up
        {{64, 32, 16, 255}, {64, 32, 16, 255}},      // opaque: unchanged
        {{0, 0, 0, 0}, {0, 0, 0, 0}},                //
        {{10, 20, 30, 0}, {0, 0, 0, 0}},             // nothing to see: black
        {{1, 1, 0, 1}, {255, 255, 0, 1}},            //
        {{255, 90, 0, 128}, {255, 179, 0, 128}},     // colour above alpha clamps
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px(c.in, c.in + 4);
        // The cases fit colour x 255 / alpha rounded and clamped at 255. 90 x 255 / 128 = 179.3
        // gives 179, while 255 x 255 / 128 overflows and clamps. Zero alpha gives black.
        unpremultiply(px);
        EXPECT_EQ(px, std::vector<uint8_t>(c.out, c.out + 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
    // Straight -> premultiplied -> straight comes back within rounding where alpha allows it.
    for (int a = 32; a < 256; a += 37) {
        for (int v = 0; v < 256; v += 15) {
            std::vector<uint8_t> px = {uint8_t((v * a + 127) / 255), 0, 0, uint8_t(a)};
            unpremultiply(px);
            // The tolerance 255 / alpha is the width of one premultiplied step, so low alphas are
            // allowed larger errors.
            EXPECT_NEAR(px[0], v, 255.0 / a) << v << " at alpha " << a;
        }
    }
}

TEST(HostImage, CompositeOverAnOpaqueColour) {
    const Rgb bg{32, 32, 40};
    const struct {
        uint8_t in[4], out[4];
    } cases[] = {
        {{0, 0, 0, 0}, {32, 32, 40, 255}},           // transparent: the background
        {{255, 255, 255, 255}, {255, 255, 255, 255}},  // opaque: the picture
        {{100, 0, 0, 128}, {116, 16, 20, 255}},      // half: picture + background x 127 / 255
        {{250, 0, 0, 10}, {255, 31, 38, 255}},       // colour above alpha clamps
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px(c.in, c.in + 4);
        // The cases fit colour + background x (255 - alpha) / 255, rounded and clamped, with alpha
        // forced to 255. For 100 at alpha 128 that is 100 + 32 x 127 / 255 = 115.9, giving 116;
        // for 250 at alpha 10 that is 250 + 30.7, which clamps to 255.
        compositeOver(px, bg);
        EXPECT_EQ(px, std::vector<uint8_t>(c.out, c.out + 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
}

TEST(HostImage, FrameFileNames) {
    // The index is zero-padded to at least four digits and widened to fit the last index. With
    // 10000 frames the last is 9999, so four digits; with 10001 it is 10000, so five.
    EXPECT_EQ(frameFileName("frame", 0, 1), "frame-0000.png");
    EXPECT_EQ(frameFileName("frame", 9999, 10000), "frame-9999.png");
    EXPECT_EQ(frameFileName("x", 7, 10001), "x-00007.png");
}

}  // namespace
}  // namespace tmzhost
