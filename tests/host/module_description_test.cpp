// What the host learns of a module and does with it: the questions in a real host's order, the
// fixed listing format, and "Name=value" settings resolved against the parameters.
#include "host/session/describe.h"
#include "host/cli/listing.h"
#include "host/session/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tmzhost {
namespace {

// ---- a module description built by hand ----

ParamInfo floatParam(uint32_t index, const char* name, uint32_t type, float def, float lo, float hi,
                     const char* group) {
    // Starts every parameter with its name present, a range and a group that answered, and visible
    // at 1; sampleModule then changes single fields to build the other cases the listing must
    // show.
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

// One module that reaches each form of line in the listing: a string pair whose flag is false,
// like about, prints as (null), while capTopLeft, flagged and holding kFail, prints as (fails).
ModuleInfo sampleModule() {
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
    // The default of 2 lies outside the range 0 .. 1 and is listed as given, so the listing
    // neither clamps nor checks defaults; the second option's missing name shows as (null).
    ParamInfo option = floatParam(1, "Direction", ffgl::kTypeOption, 2.0f, 0.0f, 1.0f, "Motion");
    option.elementCount = {false, 2};
    option.options = {{{true, "Left"}, 0.0f}, {{false, ""}, 1.0f}};
    m.params.push_back(option);
    // A file parameter lists its text default, here the empty string quoted, in place of the float
    // default, then its extensions and separators, each after its count.
    ParamInfo file = floatParam(2, "Image A", ffgl::kTypeFile, 0.0f, 0.0f, 1.0f, "");
    file.defaultText = {true, ""};
    file.extensionCount = {false, 2};
    file.extensions = {{true, "png"}, {true, "jpg"}};
    file.separatorCount = {false, 1};
    file.separators = {{false, 3}};
    m.params.push_back(file);
    // Type 12 is listed as buffer; with rangeOk and groupOk false those two lines read (fails),
    // the NaN default prints as nan, and only this parameter sets usage, which gets a line of its
    // own.
    ParamInfo broken = floatParam(3, "", 12, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, "");
    broken.name = {false, ""};
    broken.rangeOk = false;
    broken.groupOk = false;
    broken.usage = {false, 1};
    m.params.push_back(broken);
    return m;
}

// Speed's default 0.3f prints as 0.300000012, which is that float's value to nine significant
// digits. The description's newline becomes a hex escape and its quotes gain backslashes, so every
// value stays on one line. "initialise" is never set by sampleModule, so its line shows what
// ModuleInfo starts with.
TEST(HostListing, FixedFormat) {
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

// One text per value: whole numbers lose the decimal point, negative zero keeps its sign, other
// values take nine significant digits with a two-digit exponent outside the fixed range, and a
// NaN's sign is dropped.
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
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value), c.text);
}

// Backslash and double quote get a backslash, control bytes and DEL become a backslash, x and two
// lowercase hex digits, and bytes from 0x80 up stay as they are.
TEST(HostListing, QuotedEscapesWhatWouldBreakALine) {
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("a\\b\"c"), "\"a\\\\b\\\"c\"");
    EXPECT_EQ(quoted(std::string("\r\n\t\x7f", 4)), "\"\\x0d\\x0a\\x09\\x7f\"");
    EXPECT_EQ(quoted("Gr\xc3\xbc\xc3\x9f"), "\"Gr\xc3\xbc\xc3\x9f\"");  // UTF-8 passes unchanged
}

// ---- settings ----

TEST(HostSettings, ResolvesByType) {
    // Adds a boolean at index 4 and gives option 1 the name it lacks in sampleModule, so both can
    // be reached by name.
    ModuleInfo m = sampleModule();
    ParamInfo flag = floatParam(4, "Pop", ffgl::kTypeBoolean, 0.0f, 0.0f, 1.0f, "");
    m.params.push_back(flag);
    m.params[1].options[1].name = {true, "Each Slice"};
    // The name ends at the first '=', so the file path keeps its later '='. Options match by
    // number or by name regardless of case, booleans take words such as on and False, and a file
    // parameter takes any text, empty included, leaving number at 0.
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
        EXPECT_EQ(v.number, c.number) << c.setting;
        EXPECT_EQ(v.text, c.text) << c.setting;
    }
}

// Names must match exactly; numbers must be plain finite decimals that fit a float, and 1e39 is
// past the float maximum of about 3.4e38. An unknown option's error names the options there are,
// and a setting without '=' is refused with the expected form.
TEST(HostSettings, RefusesWhatCannotBeSent) {
    const ModuleInfo m = sampleModule();
    const struct {
        const char* setting;
        const char* errorPart;
    } cases[] = {
        {"speed=1", "no parameter 'speed'"},
        {"Speed=fast", "not a decimal number"},
        {"Speed=", "not a decimal number"},
        {"Speed=1.5x", "not a decimal number"},
        {"Speed=0x10", "not a decimal number"},
        {"Speed=nan", "not a decimal number"},  // the module refuses what is not finite
        {"Speed=-inf", "not a decimal number"},
        {"Speed=1e39", "beyond the float the module takes"},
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
    // Answers describe's calls from fixed data and records every code in order; the instance must
    // be null, and for most codes the input carries the parameter index.
    ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input, void* instance) {
        EXPECT_EQ(instance, nullptr) << "describing needs no instance";
        codes.push_back(code);
        const uint32_t index = input.UIntValue;
        switch (code) {
            case ffgl::kGetInfo: return ffgl::fromPointer(&info);
            // A null answer to the extended query leaves extendedOk false instead of failing
            // describe.
            case ffgl::kGetExtendedInfo: return ffgl::fromPointer(nullptr);
            case ffgl::kGetNumParameters: return ffgl::fromUInt(2);
            case ffgl::kGetParameterName: return ffgl::fromPointer(index == 0 ? "Mode" : "Path");
            case ffgl::kGetParameterType: return ffgl::fromUInt(index == 0 ? ffgl::kTypeOption : ffgl::kTypeFile);
            case ffgl::kGetParameterDefault:
                // The file parameter's default comes back as a string pointer, which describe
                // stores in defaultText.
                return index == 0 ? ffgl::fromUInt(0) : ffgl::fromPointer("x.png");
            case ffgl::kGetNumParameterElements: return ffgl::fromUInt(2);
            case ffgl::kGetParameterElementName: return ffgl::fromPointer("E");
            case ffgl::kGetNumFileParameterExtensions: return ffgl::fromUInt(1);
            case ffgl::kGetFileParameterExtension: return ffgl::fromPointer("png");
            case ffgl::kGetNumElementSeparators: return ffgl::fromUInt(index == 0 ? 1 : 0);
            case ffgl::kGetParamGroup: {
                // Fills every byte it may, with no NUL, as the plugin side does for long names.
                auto* q = static_cast<ffgl::GetStringQuery*>(input.PointerValue);
                // Parameter 1's group fills all maxToWrite bytes with no NUL. The test expects 256
                // characters back, so describe must take the length from the buffer's size rather
                // than from a terminator.
                const std::string group = q->parameterNumber == 0 ? "Motion" : std::string(q->stringBuffer.maxToWrite, 'g');
                std::memcpy(q->stringBuffer.address, group.data(), group.size());
                return ffgl::fromUInt(0);
            }
            // Every range query fails, which must clear rangeOk without failing describe.
            case ffgl::kGetRange: return ffgl::fromUInt(ffgl::kFail);
            default: return ffgl::fromUInt(0);
        }
    }
    // The name field holds exactly 16 characters and no NUL, so describe has to bound the copy by
    // the field's size.
    ffgl::PluginInfo info{2, 1, {'A', 'B', 'C', 'D'}, {'S', 'i', 'x', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r', 's', ' ', '!', '!'}, 0};
    std::vector<uint32_t> codes;
};

// describe takes any callable of (code, input, instance). The expected codes are in call order:
// the module's questions first, then one block per parameter, each block's length following the
// counts the fake returns.
TEST(HostDescribe, AsksInTheOrderOfARealHost) {
    ScriptedModule fake;
    ModuleInfo m;
    std::string error;
    ASSERT_TRUE(describe([&fake](uint32_t c, ffgl::FFMixed in, void* inst) { return fake.call(c, in, inst); }, m,
                         error))
        << error;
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
    EXPECT_EQ(m.params[1].group.size(), 256u);  // not run past the buffer
    // Lookup is by exact, case-sensitive name and gives -1 when nothing matches.
    EXPECT_EQ(m.findParam("Path"), 1);
    EXPECT_EQ(m.findParam("path"), -1);
}

// Without the info block or the parameter count there is nothing to describe, so either one
// failing must make describe return false with a message.
TEST(HostDescribe, FailsWithoutIdentityOrCount) {
    for (uint32_t failing : {uint32_t(ffgl::kGetInfo), uint32_t(ffgl::kGetNumParameters)}) {
        ffgl::PluginInfo info{2, 1, {'A', 'B', 'C', 'D'}, {}, 0};
        ModuleInfo m;
        std::string error;
        EXPECT_FALSE(describe(
            [&](uint32_t code, ffgl::FFMixed, void*) {
                // Only the code under test fails; every other question gets the info block or
                // zero.
                if (code == failing) return ffgl::fromUInt(ffgl::kFail);
                return code == ffgl::kGetInfo ? ffgl::fromPointer(&info) : ffgl::fromUInt(0);
            },
            m, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace tmzhost
