// Identity, capabilities and the host-visible parameter list of both modules, through plugMain.
#include "tests/plugin/harness.h"

#include "plugin/parameters.h"

#include <cstring>
#include <string>
#include <vector>

using namespace tmztest;

namespace {

std::string groupOf(const tmzhost::Module& m, uint32_t index) {
    // The buffer is zeroed and the limit is one less than its size, so the copied group always
    // ends in a NUL.
    char buffer[64] = {};
    ffgl::GetStringQuery q{index, {buffer, sizeof buffer - 1}};
    EXPECT_EQ(u32(m.plugMain(ffgl::kGetParamGroup, &q)), ffgl::kSuccess);
    return buffer;
}

// Each test runs once for every module that builds() returns.
class BoundaryTest : public ::testing::TestWithParam<Build> {};

TEST_P(BoundaryTest, IdentityAndCapabilities) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    const bool effect = GetParam().effect;
    auto* info = static_cast<const ffgl::PluginInfo*>(m->plugMain(ffgl::kGetInfo, 0u).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 2u);
    EXPECT_EQ(info->apiMinorVersion, 1u);
    // The unique id is four characters with no terminator, so its length is given explicitly.
    EXPECT_EQ(std::string(info->pluginUniqueId, 4), effect ? "KQX2" : "KQX1");
    // The name field is 16 bytes padded with NUL; the expected string is built with length 16 so
    // the padding is compared too.
    EXPECT_EQ(std::string(info->pluginName, 16), std::string("Tamzo Logotrain\0", 16));
    EXPECT_EQ(info->pluginType, effect ? 0u : 1u);

    EXPECT_EQ(u64(m->plugMain(ffgl::kInitialiseV2, 0u)), 0u);
    // The old initialise code answers the FFGL fail value 0xFFFFFFFF, while V2 initialise answers
    // 0 for success.
    EXPECT_EQ(u64(m->plugMain(ffgl::kInitialiseRetired, 0u)), 0xFFFFFFFFull);

    auto* ext = static_cast<const ffgl::PluginExtendedInfo*>(m->plugMain(ffgl::kGetExtendedInfo, 0u).PointerValue);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->pluginMajorVersion, 1u);
    EXPECT_EQ(ext->pluginMinorVersion, 0u);
    EXPECT_STREQ(ext->description,
                 "Tamzo Logotrain - a line of logos (PNG/JPG/GIF) sliding left/right/up/down with a Pop magnifier; "
                 "whole output or every slice.");
    EXPECT_NE(std::string(ext->about).find(" - "), std::string::npos);
    EXPECT_EQ(ext->freeFrameExtendedDataSize, 0u);

    // Capabilities answer with the upper half of the word zeroed.
    const uint64_t inputs = effect ? 1 : 0;
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames)), inputs);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames)), inputs);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginCaps, ffgl::kCapSetTime)), 1u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginCaps, ffgl::kCapTopLeftTextureOrientation)), 0u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginCaps, 99u)), 0u);
    // Each listed code answers the fail value.
    for (uint32_t code : {3u, 11u, 12u, 14u, 24u, 30u, 37u, 42u, 46u, 49u, 51u, 52u, 1000u})
        EXPECT_EQ(u64(m->plugMain(code, 0u)), 0xFFFFFFFFull) << "code " << code;
    EXPECT_EQ(u64(m->plugMain(ffgl::kDeinitialise, 0u)), 0u);
}

// The listing is the parameter table's, row by row: what a host reads through plugMain.
TEST_P(BoundaryTest, ParameterListMatchesTheTable) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    const std::vector<tmz::Parameter>& table = tmz::parameters(GetParam().effect);
    ASSERT_EQ(u64(m->plugMain(ffgl::kGetNumParameters, 0u)), table.size());
    std::vector<std::string> groupOrder;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const tmz::Parameter& p = table[i];
        const tmz::ParamRow& row = *p.row;
        SCOPED_TRACE(p.name);
        auto* name = static_cast<const char*>(m->plugMain(ffgl::kGetParameterName, i).PointerValue);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), p.name);
        const uint32_t type = static_cast<uint32_t>(row.kind);  // a kind is its FFGL type
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterType, i)), type);
        const std::string group = groupOf(*m, i);
        EXPECT_EQ(group, p.group);
        // A group name is recorded only when it changes. A group that came back later would appear
        // twice and fail the comparison below, so groups must be contiguous and in this order.
        if (groupOrder.empty() || groupOrder.back() != group) groupOrder.push_back(group);

        ffgl::FFMixed def = m->plugMain(ffgl::kGetParameterDefault, i);
        if (type == ffgl::kTypeText || type == ffgl::kTypeFile) {
            EXPECT_STREQ(static_cast<const char*>(def.PointerValue), row.defaultText);
        } else {
            EXPECT_FLOAT_EQ(ffgl::toFloat(def), row.defaultValue);
        }
        // Code 41 answers the range of numbers, 0 .. 1 for everything else.
        const bool number = type == ffgl::kTypeStandard || type == ffgl::kTypeInteger;
        // The -99 values show that the call wrote both fields.
        ffgl::RangeQuery range{i, -99, -99};
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetRange, &range)), 0u);
        EXPECT_FLOAT_EQ(range.min, number ? row.minValue : 0.0f);
        EXPECT_FLOAT_EQ(range.max, number ? row.maxValue : 1.0f);

        // Option elements report their position k as their float value.
        const size_t options = type == ffgl::kTypeOption ? row.options.count : 0;
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetNumParameterElements, i)), options);
        for (uint32_t k = 0; k < options; ++k) {
            ffgl::ElementQuery q{i, k};
            EXPECT_STREQ(static_cast<const char*>(m->plugMain(ffgl::kGetParameterElementName, &q).PointerValue),
                         row.options[k]);
            EXPECT_FLOAT_EQ(ffgl::toFloat(m->plugMain(ffgl::kGetParameterElementValue, &q)), static_cast<float>(k));
        }
        // For file parameters, the same options list holds the accepted extensions.
        const size_t extensions = type == ffgl::kTypeFile ? row.options.count : 0;
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetNumFileParameterExtensions, i)), extensions);
        for (uint32_t k = 0; k < extensions; ++k) {
            ffgl::ElementQuery q{i, k};
            EXPECT_STREQ(static_cast<const char*>(m->plugMain(ffgl::kGetFileParameterExtension, &q).PointerValue),
                         row.options[k]);
        }
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterVisibility, i)), 1u);
    }
    EXPECT_EQ(groupOrder, (std::vector<std::string>{"Motion", "Layout", "Animation", "Source", "Source A", "Source B",
                                                    "Source C", "Source D", "Images", "Slices"}));
}

TEST_P(BoundaryTest, GroupCopyHonoursTheHostBuffer) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    ffgl::GetStringQuery q{1, {buffer, 3}};  // "Motion" cut to 3 characters, no terminator written
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParamGroup, &q)), 0u);
    // Exactly three characters are written, and the buffer's fourth byte keeps its '#'.
    EXPECT_EQ(std::string(buffer, 4), "Mot#");
    q.stringBuffer.maxToWrite = 0;
    // A write limit of 0 fails.
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParamGroup, &q)), 0xFFFFFFFFull);
}

// Bad indices and null records answer FF_FAIL, or NULL / 0 where the host reads a pointer or a count.
TEST_P(BoundaryTest, BadIndicesAndNullRecords) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    const uint32_t bad = 5000;
    const uint64_t fail = 0xFFFFFFFFull;
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterName, bad)), 0u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetPluginShortName, 0u)), 0u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetNumFileParameterExtensions, bad)), 0u);
    // With the out-of-range index, each listed code answers the fail value.
    for (uint32_t code : {6u, 15u, 31u, 32u, 45u, 47u}) EXPECT_EQ(u64(m->plugMain(code, bad)), fail) << code;
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetSeparatorElementIndex, 0u)), fail);
    ffgl::ElementQuery q{bad, 0};
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterElementName, &q)), 0u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetFileParameterExtension, &q)), 0u);
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterElementValue, &q)), fail);
    ffgl::ElementQuery badElement{0, 99};
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterElementName, &badElement)), 0u);
    for (uint32_t code : {35u, 36u, 41u, 44u, 50u, 18u})
        EXPECT_EQ(u64(m->plugMain(code, nullptr)), code == 35 || code == 44 ? 0u : fail) << code;
    ffgl::RangeQuery range{bad, 0, 0};
    EXPECT_EQ(u64(m->plugMain(ffgl::kGetRange, &range)), fail);
    // Instance codes without an instance.
    for (uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 23u, 38u, 39u, 40u, ffgl::kTmzParameterPending,
                          ffgl::kTmzParameterFailure, ffgl::kTmzFollowHostTime})
        EXPECT_EQ(u64(m->plugMain(code, 0u, nullptr)), fail) << code;
}

// Each instance is named after its build's label in the gtest output.
INSTANTIATE_TEST_SUITE_P(Modules, BoundaryTest, ::testing::ValuesIn(builds()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
