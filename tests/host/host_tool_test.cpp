// The host tool end to end, in-process: `info` and `render` against the fake modules of this
// folder and, when they are built, the real modules.
#include "host/image.h"
#include "host/image_io.h"
#include "host/tool.h"
#include "slices/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace tmzhost {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun r;
    r.status = runTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

class HostTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tmz-host-" + std::string(info->name()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string out() const { return dir_.u8string(); }
    Image frame(const std::string& name) const {
        Image img;
        std::string error;
        EXPECT_TRUE(loadImageFile((dir_ / name).u8string(), img, error)) << error;
        return img;
    }
    size_t fileCount() const {
        if (!fs::exists(dir_)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

bool samePixel(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
}

TEST_F(HostTool, InfoListsTheFakeEffect) {
    const ToolRun r = tool({"info", FAKE_EFFECT});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("parameters:")),
              "plugin\n"
              "  id: \"FAKE\"\n"
              "  name: \"Fake Module\"\n"
              "  type: 0 (effect)\n"
              "  api version: 2.1\n"
              "  initialise: 0\n"
              "  plugin version: 3.7\n"
              "  description: \"A fake module.\"\n"
              "  about: \"Tests - example\"\n"
              "  min inputs: 1\n"
              "  max inputs: 1\n"
              "  set time: 1\n"
              "  top-left textures: 0\n");
    EXPECT_NE(r.out.find("  [1] \"Tint\"\n    type: 11 (option)\n    group: \"Look\"\n    default: 0\n"
                         "    range: 0 .. 1\n    visible: 1\n    options: 3\n      [0] \"Red\" = 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  [2] \"Label\"\n    type: 100 (text)\n    group: \"\"\n    default: \"hello\"\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("    extensions: 2 \"png\" \"jpg\"\n"), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(HostTool, ModuleThatCannotBeLoaded) {
    const ToolRun r = tool({"info", (dir_ / "missing-module.bin").u8string()});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find("cannot load module"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(HostTool, SourceFramesHaveTheChosenColourAndSize) {
    const ToolRun r = tool({"render", FAKE_SOURCE, "--out", out(), "--width", "16", "--height", "8", "--frames", "3",
                        "--set", "Level=1", "--set", "Tint=Green"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("fake: instantiated 16x8\n"), std::string::npos) << r.err;
    EXPECT_EQ(fileCount(), 3u);
    for (const char* name : {"frame-0000.png", "frame-0001.png", "frame-0002.png"}) {
        const Image img = frame(name);
        ASSERT_EQ(img.width, 16u);
        ASSERT_EQ(img.height, 8u);
        EXPECT_TRUE(samePixel(img.pixel(5, 3), 0, 255, 0, 255));
    }
}

TEST_F(HostTool, EffectInputArrivesUprightWithoutItsPadding) {
    const ToolRun r = tool({"render", FAKE_EFFECT, "--out", out(), "--width", "48", "--height", "36", "--pattern",
                        "--hardware-size", "64x40", "--prefix", "fx"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image img = frame("fx-0000.png");
    const Image pattern = makeTestPattern(48, 36);
    ASSERT_EQ(img.rgba.size(), pattern.rgba.size());
    EXPECT_TRUE(img.rgba == pattern.rgba) << "the copied pattern differs (flipped, or padding shows)";
}

TEST_F(HostTool, EffectReadsAPictureFile) {
    Image picture = makeTestPattern(20, 10);
    std::memset(&picture.rgba[(9 * 20 + 19) * 4], 7, 4);  // bottom-right pixel
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(writePngFile((dir_ / "in.png").u8string(), picture, error)) << error;
    const ToolRun r = tool({"render", FAKE_EFFECT, "--out", (dir_ / "frames").u8string(), "--width", "20", "--height",
                        "10", "--input", (dir_ / "in.png").u8string()});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image img = frame("frames/frame-0000.png");
    EXPECT_TRUE(img.rgba == picture.rgba);
}

TEST_F(HostTool, TextReachesTheModuleAndItsLogLinesAreShown) {
    const ToolRun r = tool({"render", FAKE_SOURCE, "--out", out(), "--width", "4", "--height", "4", "--set",
                        "Label=two words", "--set", "Picture=a b.png"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("fake: label two words\n"), std::string::npos) << r.err;
}

TEST_F(HostTool, FramesArePacedInRealTime) {
    const auto start = std::chrono::steady_clock::now();
    const ToolRun r = tool({"render", FAKE_SOURCE, "--out", out(), "--width", "4", "--height", "4", "--frames", "5",
                        "--fps", "20"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(fileCount(), 5u);
    EXPECT_GE(seconds, 0.2);  // the fifth frame starts 4/20 s after the first
}

TEST_F(HostTool, RenderErrors) {
    const struct {
        std::vector<std::string> extra;
        int status;
        const char* errorPart;
    } cases[] = {
        {{"--set", "Nope=1"}, kExitUsage, "no parameter 'Nope'"},
        {{"--set", "Tint=Purple"}, kExitUsage, "Red, Green, Blue"},
        {{"--set", "Level=nan"}, kExitFailure, "refused the value of parameter 'Level'"},
        {{"--hardware-size", "8x8"}, kExitUsage, "smaller than the picture"},
        {{"--input", "does-not-exist.png"}, kExitFailure, "cannot open"},
        {{"--documents", "no-such-documents-folder"}, kExitFailure, "documents folder not found"},
        {{"--documents", FAKE_SOURCE}, kExitFailure, "is not a folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", FAKE_EFFECT, "--out", out(), "--width", "16", "--height", "16"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.errorPart;
        EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
        EXPECT_EQ(fileCount(), 0u) << c.errorPart;
    }
}

// The module finds the chosen folder in its environment, and a later run without the option
// finds the environment as it was.
TEST_F(HostTool, DocumentsFolderReachesTheModule) {
    const fs::path documents = dir_ / "My Documents";
    fs::create_directories(documents);
    const std::vector<std::string> render = {"render", FAKE_SOURCE, "--out", (dir_ / "frames").u8string(),
                                             "--width", "4", "--height", "4"};
    std::vector<std::string> args = render;
    args.insert(args.end(), {"--documents", documents.u8string()});
    ToolRun r = tool(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("fake: documents " + documents.u8string() + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("note: documents folder"), std::string::npos) << "no host folder inside: " << r.err;

    fs::create_directories(documents / "Resolume Avenue");
    r = tool(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;

    r = tool(render);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("fake: documents"), std::string::npos) << r.err;
}

TEST(HostDocuments, TheVariableIsTheOneTheModulesRead) {
    EXPECT_STREQ(kDocumentsVariable, tmz::kDocumentsVariable);
}

#if defined(LOGOTRAIN_FX) && defined(LOGOTRAIN)

TEST_F(HostTool, InfoOfBothModules) {
    const struct {
        const char* module;
        const char* id;
        const char* type;
        const char* count;
        const char* inputs;
    } cases[] = {
        {LOGOTRAIN_FX, "  id: \"KQX2\"\n", "  type: 0 (effect)\n", "parameters: 50\n", "  min inputs: 1\n  max inputs: 1\n"},
        {LOGOTRAIN, "  id: \"KQX1\"\n", "  type: 1 (source)\n", "parameters: 47\n", "  min inputs: 0\n  max inputs: 0\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = tool({"info", c.module});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        for (const char* part : {c.id, c.type, c.count, c.inputs, "  name: \"Tamzo Logotrain\"\n"}) {
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        }
    }
}

TEST_F(HostTool, SourceModuleRendersFramesOfTheAskedSize) {
    const ToolRun r = tool({"render", LOGOTRAIN, "--out", out(), "--width", "96", "--height", "54", "--frames", "4",
                        "--fps", "30", "--set", "Direction=Up", "--set", "Slices=1,2", "--set", "Speed=100"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(fileCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const Image img = frame(frameFileName("frame", i, 4));
        EXPECT_EQ(img.width, 96u);
        EXPECT_EQ(img.height, 54u);
    }
}

TEST_F(HostTool, EffectModuleShowsTheVideoUpright) {
    const ToolRun r = tool({"render", LOGOTRAIN_FX, "--out", out(), "--width", "64", "--height", "48", "--pattern",
                        "--hardware-size", "80x50", "--set", "Background=Video", "--set", "Scale=0.05"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image img = frame("frame-0000.png");
    ASSERT_EQ(img.width, 64u);
    EXPECT_TRUE(samePixel(img.pixel(1, 1), kCornerColour[0], kCornerColour[1], kCornerColour[2], 255));
    EXPECT_FALSE(samePixel(img.pixel(62, 46), kPadColour[0], kPadColour[1], kPadColour[2], 255));
}

#endif

}  // namespace
}  // namespace tmzhost
