// Parameter values and frames of a live instance, through plugMain in a headless GL context.
#include "tests/plugin/harness.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace tmztest;

namespace {

// Indices of the effect build (the source lacks three, which shifts later ones by 3).
struct Index {
    uint32_t speed = 1, reset = 3, tiles = 4, gap = 5, direction = 0, lockAspect = 9;
    uint32_t background, removeBlack, imageA, area, slices, setup;
    explicit Index(bool effect) {
        const uint32_t shift = effect ? 0 : 3;
        background = 24;
        removeBlack = 25 - shift;
        imageA = 43 - shift;
        area = 47 - shift;
        slices = 48 - shift;
        setup = 49 - shift;
    }
};

class InstanceTest : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        glContext();
        module = loadModule(GetParam());
        ASSERT_TRUE(module);
    }
    std::string display(void* id, uint32_t index) {
        auto* text = static_cast<const char*>(module->plugMain(ffgl::kGetParameterDisplay, index, id).PointerValue);
        return text != nullptr ? text : "<null>";
    }
    float getFloat(void* id, uint32_t index) { return asFloat(module->plugMain(ffgl::kGetParameter, index, id)); }
    std::string getText(void* id, uint32_t index) {
        auto* text = static_cast<const char*>(module->plugMain(ffgl::kGetParameter, index, id).PointerValue);
        return text != nullptr ? text : "<null>";
    }
    std::unique_ptr<tmzhost::Module> module;
};

TEST_P(InstanceTest, NewInstanceHoldsDefaults) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const Index ix(GetParam().effect);
    EXPECT_FLOAT_EQ(getFloat(inst.id(), ix.speed), 50.0f);
    EXPECT_FLOAT_EQ(getFloat(inst.id(), ix.tiles), 12.0f);
    EXPECT_EQ(getText(inst.id(), ix.slices), "all");
    EXPECT_EQ(getText(inst.id(), ix.setup), "");
    EXPECT_EQ(getText(inst.id(), ix.imageA), "");
    EXPECT_EQ(display(inst.id(), ix.tiles), "12");
    EXPECT_EQ(display(inst.id(), ix.gap), "0.300");
    EXPECT_EQ(display(inst.id(), ix.lockAspect), "1.000");
    EXPECT_EQ(display(inst.id(), ix.direction), "Left");
    EXPECT_EQ(u64(module->plugMain(ffgl::kGetInputStatus, 0u, inst.id())), GetParam().effect ? 1u : 0xFFFFFFFFull);
}

TEST_P(InstanceTest, ValuesTravelUnscaledAndUnclamped) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const Index ix(GetParam().effect);
    EXPECT_EQ(inst.setFloat(ix.speed, 1e30f), 0u);
    EXPECT_FLOAT_EQ(getFloat(inst.id(), ix.speed), 1e30f);
    EXPECT_EQ(inst.setFloat(ix.speed, 123.0f), 0u);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(inst.setFloat(ix.speed, bad), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(getFloat(inst.id(), ix.speed), 123.0f);
    }
    // Display formats: integers round halves away from zero; options show their names.
    struct Case { uint32_t index; float value; const char* shown; };
    const Case cases[] = {
        {ix.tiles, 12.5f, "13"},   {ix.tiles, -2.5f, "-3"},         {ix.tiles, 1e30f, "2147483647"},
        {ix.gap, 0.35f, "0.350"},  {ix.direction, 2.5f, "Down"},    {ix.direction, 2.4f, "Up"},
        {ix.direction, -7.0f, "Left"}, {ix.direction, 99.0f, "Down"}, {ix.lockAspect, 0.0f, "0.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inst.setFloat(c.index, c.value), 0u);
        EXPECT_EQ(display(inst.id(), c.index), c.shown) << c.value;
    }
}

TEST_P(InstanceTest, TextsAreCopiedAndCut) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const Index ix(GetParam().effect);
    std::string text(10000, 'x');
    text[8191] = 'y';
    EXPECT_EQ(inst.setText(ix.setup, text.c_str()), 0u);
    text[0] = 'z';  // the plugin holds its own copy
    const std::string stored = getText(inst.id(), ix.setup);
    EXPECT_EQ(stored.size(), 8192u);
    EXPECT_EQ(stored.front(), 'x');
    EXPECT_EQ(stored.back(), 'y');
    EXPECT_EQ(display(inst.id(), ix.setup), stored);
    EXPECT_EQ(inst.setText(ix.imageA, nullptr), 0u);
    EXPECT_EQ(getText(inst.id(), ix.imageA), "");
}

TEST_P(InstanceTest, BadIndicesOnAnInstance) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const uint32_t bad = 5000;
    EXPECT_EQ(inst.setFloat(bad, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(inst.setText(bad, "x"), 0xFFFFFFFFu);
    EXPECT_EQ(u64(module->plugMain(ffgl::kGetParameter, bad, inst.id())), 0u);  // 0.0
    EXPECT_EQ(display(inst.id(), bad), "");
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetParameter, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kProcessOpenGL, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetTime, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kResize, nullptr, inst.id())), 0xFFFFFFFFull);
    double t = 12.5;
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetTime, &t, inst.id())), 0u);
    ffgl::BeatInfo beat{128.0f, 0.5f};
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetBeatInfo, &beat, inst.id())), 0u);
}

// A bounded random sweep over codes, indices and values with well-formed records; instances are
// neither created nor destroyed by it.
TEST_P(InstanceTest, RandomSweepNeverCrashes) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    std::mt19937 rng(1234);
    std::uniform_int_distribution<uint32_t> codeDist(0, 60), indexDist(0, 70), elementDist(0, 10);
    std::uniform_real_distribution<float> valueDist(-1e6f, 1e6f);
    char buffer[64];
    std::string text = "sweep";
    for (int i = 0; i < 20000; ++i) {
        uint32_t code = codeDist(rng);
        if (code == ffgl::kDeinitialise || code == ffgl::kInstantiateGL || code == ffgl::kDeinstantiateGL ||
            code == ffgl::kProcessOpenGL)
            continue;
        const uint32_t index = indexDist(rng);
        void* id = (rng() & 1) ? inst.id() : nullptr;
        ffgl::SetParameterStruct set{index, ffgl::fromUInt(floatBits(valueDist(rng)))};
        const uint32_t type = u32(module->plugMain(ffgl::kGetParameterType, index));
        if (type == ffgl::kTypeText || type == ffgl::kTypeFile) set.newParameterValue = ffgl::fromPointer(text.c_str());
        ffgl::ElementQuery eq{index, elementDist(rng)};
        ffgl::RangeQuery rq{index, 0, 0};
        ffgl::GetStringQuery gq{index, {buffer, sizeof buffer}};
        ffgl::Viewport vp{0, 0, 64, 32};
        ffgl::BeatInfo beat{120.0f, 0.25f};
        ffgl::HostInfo host{"sweep", "1"};
        double t = 1.0;
        const void* record = nullptr;
        switch (code) {
            case 8: record = &set; break;
            case 20: record = &t; break;
            case 23: record = &vp; break;
            case 35: case 36: case 44: case 48: record = &eq; break;
            case 38: record = &beat; break;
            case 39: record = &host; break;
            case 41: record = &rq; break;
            case 50: record = &gq; break;
            default: break;
        }
        if (record != nullptr)
            module->plugMain(code, record, id);
        else
            module->plugMain(code, index, id);
    }
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Modules, InstanceTest, ::testing::ValuesIn(builds()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
