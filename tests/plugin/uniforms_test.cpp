// The tile program's uniforms against the GLSL that reads them: the stages read every component
// through the value the table unpacks it into, and one frame's block is filled whole from
// settings that the parameter rows filled whole.
#include "plugin/shaders.h"
#include "plugin/tile_uniforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace tmz;

namespace {

// The text without its // comments, which name values too.
std::string code(const std::string& text) { return std::regex_replace(text, std::regex("//[^\n]*"), ""); }

// The GLSL written by hand: what the stages share and the stages themselves.
std::string handWritten() { return code(glsl::kTileFrame) + code(glsl::kTileVertex) + code(glsl::kTileFragment); }

bool mentions(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// The value a component is part of: "stretch" for "stretch.x", "patternSource" for "patternSource[2]".
std::string valueOf(const std::string& name) { return name.substr(0, name.find_first_of(".[")); }

TEST(TileUniforms, StagesReadThemOnlyThroughTheUnpackedValues) {
    const std::string text = handWritten();
    static const std::regex declaration(R"(uniform\s+(\w+)\s+(\w+))");
    for (std::sregex_iterator d(text.begin(), text.end(), declaration), end; d != end; ++d)
        EXPECT_EQ((*d)[1], "sampler2D") << "a uniform outside the tables: " << (*d)[2];
    EXPECT_FALSE(mentions(text, R"(\buLine\b|\buSource\b)")) << "a block read by hand";
}

// A component no stage reads is a parameter that changes nothing on screen; two with one name
// would unpack into the same value.
TEST(TileUniforms, EveryComponentIsReadByTheStages) {
    const std::string text = handWritten();
    std::set<std::string> names;
    for (const UniformComponent& c : lineComponents()) {
        EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
        EXPECT_TRUE(mentions(text, "\\b" + valueOf(c.name) + "\\b")) << "never read: " << c.name;
    }
    for (const UniformComponent& c : sourceComponents()) {
        EXPECT_TRUE(names.insert(std::string("Source.") + c.name).second) << "twice: " << c.name;
        EXPECT_TRUE(mentions(text, "\\." + valueOf(c.name) + "\\b")) << "never read: Source." << c.name;
    }
}

// TileSettings built over poisoned memory, twice with different poison, gives the same block,
// bit for bit: every member a component reads was written by a parameter row. And the block
// itself, filled over poison, keeps none of it.
TEST(TileUniforms, FilledWholeFromSettingsTheRowsFilledWhole) {
    const std::array<SlotInfo, 4> slots = {SlotInfo{true, 2.0f}, SlotInfo{false, 1.0f}, SlotInfo{true, 0.5f},
                                           SlotInfo{}};
    const VideoInfo video{true, 640, 360, 1024, 512};
    MotionState state;
    state.slideOffset = 1.25;
    state.popPhase = 0.5;
    state.spinAngle = 0.75;
    const float poison = std::nanf("0x7a7a");
    std::vector<std::vector<float>> blocks;
    for (const unsigned char pattern : {0x00, 0x41}) {
        alignas(TileSettings) unsigned char memory[sizeof(TileSettings)];
        std::memset(memory, pattern, sizeof memory);
        const TileSettings* settings = new (memory) TileSettings;
        TileUniforms u;
        u.line.assign(64, poison);
        u.sources.assign(64, poison);
        fillTileUniforms(u, UniformInputs(state, *settings, slots, video));
        ASSERT_EQ(u.line.size(), 4 * lineComponents().vec4s());
        ASSERT_EQ(u.sources.size(), 4 * 4 * sourceComponents().vec4s());
        std::vector<float> block = u.line;
        block.insert(block.end(), u.sources.begin(), u.sources.end());
        for (size_t k = 0; k < block.size(); ++k)
            EXPECT_NE(std::memcmp(&block[k], &poison, sizeof poison), 0) << "float " << k << " kept the poison";
        blocks.push_back(block);
        settings->~TileSettings();
    }
    ASSERT_EQ(blocks[0].size(), blocks[1].size());
    for (size_t k = 0; k < blocks[0].size(); ++k)
        EXPECT_EQ(std::memcmp(&blocks[0][k], &blocks[1][k], sizeof(float)), 0)
            << "float " << k << " depends on memory no row wrote: " << blocks[0][k] << " or " << blocks[1][k];
}

// The caps reach the GLSL from the C++ constants, and only from there.
TEST(TileUniforms, ReachCapsComeFromTheCpp) {
    const std::string source = glsl::assembleTileStage(glsl::kTileFragment);
    EXPECT_NE(source.find("const int kMaxTileReach = " + std::to_string(kMaxTileReach) + ";"), std::string::npos);
    EXPECT_NE(source.find("const int kMaxRowReach = " + std::to_string(kMaxRowReach) + ";"), std::string::npos);
    for (const char* file : {glsl::kTileFrame, glsl::kTileVertex, glsl::kTileFragment})
        EXPECT_EQ(std::string(file).find("const int kMax"), std::string::npos);
}

}  // namespace
