// The host tool's command line: every option of render, the defaults, the loop length, and one
// clear line for each thing that is wrong.
#include "host/cli/args.h"
#include "host/cli/tool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tmzhost {
namespace {

TEST(HostArguments, RenderWithEveryOption) {
    Arguments a;
    std::string error;
    // Options come before and after the module, in both the "--name value" and "--name=value"
    // forms. "--set=Image A=x=y.png" keeps everything after the first '=' as the setting.
    ASSERT_TRUE(parseArguments({"render", "--set", "Speed=100", "m.so", "--out", "dir", "--width=32", "--height", "16",
                                "--frames", "005", "--fps", "29.97", "--set=Image A=x=y.png", "--pattern",
                                "--hardware-size", "64x32", "--prefix", "shot", "--documents", "My Docs",
                                "--background", "#FF8001", "--warmup", "1.5", "--ready-timeout", "90",
                                "--allow-missing"},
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
    // Settings are kept in the order given, one entry per --set.
    EXPECT_EQ(r.settings, (std::vector<std::string>{"Speed=100", "Image A=x=y.png"}));
    EXPECT_TRUE(r.pattern);
    EXPECT_EQ(r.hardwareWidth, 64u);
    EXPECT_EQ(r.hardwareHeight, 32u);
    EXPECT_EQ(r.prefix, "shot");
    EXPECT_EQ(r.documentsDir, "My Docs");
    // #FF8001 is parsed as hex pairs: FF = 255, 80 = 128, 01 = 1.
    EXPECT_TRUE(r.background == (Rgb{255, 128, 1}));
    EXPECT_DOUBLE_EQ(r.warmupSeconds, 1.5);
    EXPECT_DOUBLE_EQ(r.readyTimeoutSeconds, 90.0);
    EXPECT_TRUE(r.allowMissing);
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
    EXPECT_FALSE(a.render.allowMissing);
    EXPECT_TRUE(a.render.background == kDefaultBackground);
    EXPECT_DOUBLE_EQ(a.render.warmupSeconds, 0.0);
    EXPECT_DOUBLE_EQ(a.render.readyTimeoutSeconds, 60.0);
    EXPECT_DOUBLE_EQ(a.render.testFrameDelaySeconds, 0.0);  // no command line reaches it
    // Each repeated option replaces the earlier value.
    ASSERT_TRUE(parseArguments({"render", "m", "--out", "a", "--width", "3", "--out", "b", "--width", "4"}, a, error));
    EXPECT_EQ(a.render.out, "b");  // the last one counts
    EXPECT_EQ(a.render.width, 4u);
    // A leading '/' does not make the argument an option: it is taken as the module path.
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

// Every number of the command line and of --set goes through this: what strtod takes beyond
// decimal (hex, inf, nan, leading spaces, a tail it stops before) is refused.
TEST(HostArguments, NumbersAreDecimal) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"16", true, 16},      {"-2.5", true, -2.5},  {"+3", true, 3},        {".5", true, 0.5},
        {"5.", true, 5},       {"1e-3", true, 1e-3},  {"2E+2", true, 200},    {"010", true, 10},
        {"0x10", false, 0},    {"0X1p4", false, 0},   {"inf", false, 0},      {"-Infinity", false, 0},
        {"nan", false, 0},     {"NAN(1)", false, 0},  {"16s", false, 0},      {" 16", false, 0},
        {"16 ", false, 0},     {"1,5", false, 0},     {"", false, 0},         {"-", false, 0},
        {".", false, 0},       {"e5", false, 0},      {"1e", false, 0},       {"1e+", false, 0},
        {"1e999", false, 0},   {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // v starts at -7, so a refused text must leave the output untouched. An accepted one must
        // store its exact value, such as 10 for "010" and 200 for "2E+2".
        double v = -7.0;
        EXPECT_EQ(parseDecimal(c.text, v), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v, c.ok ? c.value : -7.0) << "'" << c.text << "'";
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
        // got starts non-zero and is compared only when parsing succeeds. A colour needs exactly
        // six hex digits, in either case, with or without '#'.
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
        {{"render", "m.so", "--out", "d", "--fps", "0"}, "--fps: '0' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "nan"},
         "--fps: 'nan' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "1e-9"},
         "--fps: '1e-9' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "0.99"},
         "--fps: '0.99' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "1e9"},
         "--fps: '1e9' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--fps", "0x1e"},
         "--fps: '0x1e' is not a number of frames per second from 1 to 1000"},
        {{"render", "m.so", "--out", "d", "--seconds", "0x10"},
         "--seconds: '0x10' is not a number of seconds above 0, at most 86400"},
        {{"render", "m.so", "--out", "d", "--seconds", "inf"},
         "--seconds: 'inf' is not a number of seconds above 0, at most 86400"},
        {{"render", "m.so", "--out", "d", "--seconds", "4s"},
         "--seconds: '4s' is not a number of seconds above 0, at most 86400"},
        {{"render", "m.so", "--out", "d", "--warmup", "nan"}, "--warmup: 'nan' is not a number of seconds from 0 to 600"},
        {{"render", "m.so", "--out", "d", "--ready-timeout", "1e999"},
         "--ready-timeout: '1e999' is not a number of seconds above 0, at most 3600"},
        {{"render", "m.so", "--out", "d", "--seconds", "86400", "--fps", "60"},
         "--seconds 86400 at 60 fps gives 5184000 frames, more than a render writes (1000000)"},
        {{"render", "m.so", "--out", "d", "--seconds", "16667", "--fps", "60"},
         "--seconds 16667 at 60 fps gives 1000020 frames, more than a render writes (1000000)"},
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
    // Each case must return the usage status and print exactly the one error line. Among the
    // cases, --fps must be between 1 and 1000, so 0.99 is refused. An empty "--documents=" counts
    // as missing. 16667 s at 60 fps gives 1000020 frames, just over the 1000000 limit.
    for (const auto& c : cases) {
        std::ostringstream out, err;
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
          "--warmup S", "--ready-timeout S", "--allow-missing", "from 1 to 1000 (default 60)"}},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        // Each help request succeeds with nothing on the error stream, and every listed fragment
        // must appear somewhere in the output.
        EXPECT_EQ(runTool(c.args, out, err), kExitOk);
        EXPECT_EQ(err.str(), "");
        for (const char* part : c.parts) EXPECT_NE(out.str().find(part), std::string::npos) << part << " in\n" << out.str();
    }
    // Every option of render has a text of its own, not CLI11's filler.
    std::ostringstream out, err;
    runTool({"render", "--help"}, out, err);
    // CLI11 fills in "Excludes" and "TEXT" on its own for options that have no text or value name
    // of their own.
    EXPECT_EQ(out.str().find("Excludes"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("TEXT"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tmzhost
