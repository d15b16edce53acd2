// Identity, capabilities and the host-visible parameter list of both modules, through plugMain.
#include "tests/plugin/harness.h"

#include <cstring>
#include <string>
#include <vector>

using namespace tmztest;

namespace {

struct Expected {
    std::string name;
    uint32_t type;
    std::string group;
    float defaultValue;
    float minValue, maxValue;  // what code 41 answers
    std::vector<std::string> options;
    bool effectOnly;
};

const std::vector<std::string> kExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "tga", "psd"};

std::vector<Expected> expectedTable(bool effect) {
    std::vector<Expected> t = {
        {"Direction", 11, "Motion", 0, 0, 1, {"Left", "Right", "Up", "Down"}, false},
        {"Speed", 10, "Motion", 50, 0, 400, {}, false},
        {"Phase", 10, "Motion", 0, -1, 1, {}, false},
        {"Reset", 1, "Motion", 0, 0, 1, {}, false},
        {"Tiles", 13, "Layout", 12, 1, 64, {}, false},
        {"Gap", 10, "Layout", 0.3f, 0, 6, {}, false},
        {"Scale", 10, "Layout", 1, 0.05f, 6, {}, false},
        {"Scale X", 10, "Layout", 1, 0.05f, 6, {}, false},
        {"Scale Y", 10, "Layout", 1, 0.05f, 6, {}, false},
        {"Lock Aspect", 0, "Layout", 1, 0, 1, {}, false},
        {"Line Pos", 10, "Layout", 0, -1, 1, {}, false},
        {"Rows", 13, "Layout", 1, 1, 24, {}, false},
        {"Row Gap", 10, "Layout", 1.2f, 0.2f, 6, {}, false},
        {"Alternate", 0, "Layout", 0, 0, 1, {}, false},
        {"Spin", 10, "Layout", 0, -720, 720, {}, false},
        {"Fit Direction", 0, "Layout", 1, 0, 1, {}, false},
        {"Pop", 0, "Animation", 0, 0, 1, {}, false},
        {"Pop Scale", 10, "Animation", 2, 1, 6, {}, false},
        {"Pop Speed", 10, "Animation", 0.35f, 0.02f, 4, {}, false},
        {"Pop From", 11, "Animation", 0, 0, 1, {"Start to End", "End to Start", "Bounce"}, false},
        {"Pattern", 11, "Source", 6, 0, 1, {"A", "B", "C", "D", "AB", "ABC", "ABCD"}, false},
        {"Start From", 11, "Source", 0, 0, 1, {"A", "B", "C", "D"}, false},
        {"Use Video", 11, "Source", 0, 0, 1, {"Off", "As A", "As B", "As C", "As D", "All Tiles"}, true},
        {"Straight Alpha", 0, "Source", 0, 0, 1, {}, true},
        {"Background", 11, "Source", 1, 0, 1, {"Video", "Transparent", "Black"}, true},
        {"Remove Black", 0, "Source", 0, 0, 1, {}, false},
        {"Restart GIFs", 1, "Source", 0, 0, 1, {}, false},
    };
    for (const std::string L : {"A", "B", "C", "D"}) {
        const std::string g = "Source " + L;
        t.push_back({L + " Size", 10, g, 1, 0.05f, 4, {}, false});
        t.push_back({L + " Rotate", 10, g, 0, -180, 180, {}, false});
        t.push_back({L + " Shift X", 10, g, 0, -2, 2, {}, false});
        t.push_back({L + " Shift Y", 10, g, 0, -2, 2, {}, false});
    }
    t.push_back({"Image A", 14, "Images", 0, 0, 1, {}, false});
    t.push_back({"Image B", 14, "Images", 0, 0, 1, {}, false});
    t.push_back({"Image C", 14, "Images", 0, 0, 1, {}, false});
    t.push_back({"Image D", 14, "Images", 0, 0, 1, {}, false});
    t.push_back({"Area", 11, "Slices", 0, 0, 1, {"Full Output", "Each Slice"}, false});
    t.push_back({"Slices", 100, "Slices", 0, 0, 1, {}, false});
    t.push_back({"Setup", 100, "Slices", 0, 0, 1, {}, false});
    std::vector<Expected> out;
    for (auto& e : t)
        if (effect || !e.effectOnly) out.push_back(e);
    return out;
}

std::string groupOf(const tmzhost::Module& m, uint32_t index) {
    char buffer[64] = {};
    ffgl::GetStringQuery q{index, {buffer, sizeof buffer - 1}};
    EXPECT_EQ(u32(m.plugMain(ffgl::kGetParamGroup, &q)), ffgl::kSuccess);
    return buffer;
}

class BoundaryTest : public ::testing::TestWithParam<Build> {};

TEST_P(BoundaryTest, IdentityAndCapabilities) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    const bool effect = GetParam().effect;
    auto* info = static_cast<const ffgl::PluginInfo*>(m->plugMain(ffgl::kGetInfo, 0u).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajorVersion, 2u);
    EXPECT_EQ(info->apiMinorVersion, 1u);
    EXPECT_EQ(std::string(info->pluginUniqueId, 4), effect ? "KQX2" : "KQX1");
    EXPECT_EQ(std::string(info->pluginName, 16), std::string("Tamzo Logotrain\0", 16));
    EXPECT_EQ(info->pluginType, effect ? 0u : 1u);

    EXPECT_EQ(u64(m->plugMain(ffgl::kInitialiseV2, 0u)), 0u);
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
    for (uint32_t code : {3u, 11u, 12u, 14u, 24u, 30u, 37u, 42u, 46u, 49u, 51u, 52u, 1000u})
        EXPECT_EQ(u64(m->plugMain(code, 0u)), 0xFFFFFFFFull) << "code " << code;
    EXPECT_EQ(u64(m->plugMain(ffgl::kDeinitialise, 0u)), 0u);
}

TEST_P(BoundaryTest, ParameterListMatchesTheTable) {
    auto m = loadModule(GetParam());
    ASSERT_TRUE(m);
    const auto table = expectedTable(GetParam().effect);
    ASSERT_EQ(u64(m->plugMain(ffgl::kGetNumParameters, 0u)), table.size());
    std::vector<std::string> groupOrder;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(e.name);
        auto* name = static_cast<const char*>(m->plugMain(ffgl::kGetParameterName, i).PointerValue);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), e.name);
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetParameterType, i)), e.type);
        const std::string group = groupOf(*m, i);
        EXPECT_EQ(group, e.group);
        if (groupOrder.empty() || groupOrder.back() != group) groupOrder.push_back(group);

        ffgl::FFMixed def = m->plugMain(ffgl::kGetParameterDefault, i);
        if (e.type == ffgl::kTypeText || e.type == ffgl::kTypeFile) {
            EXPECT_STREQ(static_cast<const char*>(def.PointerValue), e.name == "Slices" ? "all" : "");
        } else {
            EXPECT_FLOAT_EQ(ffgl::toFloat(def), e.defaultValue);
        }
        ffgl::RangeQuery range{i, -99, -99};
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetRange, &range)), 0u);
        EXPECT_FLOAT_EQ(range.min, e.minValue);
        EXPECT_FLOAT_EQ(range.max, e.maxValue);

        EXPECT_EQ(u64(m->plugMain(ffgl::kGetNumParameterElements, i)), e.options.size());
        for (uint32_t k = 0; k < e.options.size(); ++k) {
            ffgl::ElementQuery q{i, k};
            EXPECT_STREQ(static_cast<const char*>(m->plugMain(ffgl::kGetParameterElementName, &q).PointerValue),
                         e.options[k].c_str());
            EXPECT_FLOAT_EQ(ffgl::toFloat(m->plugMain(ffgl::kGetParameterElementValue, &q)), static_cast<float>(k));
        }
        const size_t extCount = e.type == ffgl::kTypeFile ? kExtensions.size() : 0;
        EXPECT_EQ(u64(m->plugMain(ffgl::kGetNumFileParameterExtensions, i)), extCount);
        for (uint32_t k = 0; k < extCount; ++k) {
            ffgl::ElementQuery q{i, k};
            EXPECT_STREQ(static_cast<const char*>(m->plugMain(ffgl::kGetFileParameterExtension, &q).PointerValue),
                         kExtensions[k].c_str());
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
    EXPECT_EQ(std::string(buffer, 4), "Mot#");
    q.stringBuffer.maxToWrite = 0;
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
    for (uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 23u, 38u, 39u, 40u})
        EXPECT_EQ(u64(m->plugMain(code, 0u, nullptr)), fail) << code;
}

INSTANTIATE_TEST_SUITE_P(Modules, BoundaryTest, ::testing::ValuesIn(builds()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
