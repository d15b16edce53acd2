// The host tool end to end, in-process: `info` and `render` against the fake modules of this
// folder and, when they are built, the real modules.
#include "host/encode/image.h"
#include "host/encode/image_io.h"
#include "host/support/console.h"
#include "host/cli/tool.h"
#include "tests/host/tool_run.h"
#include "host/plan/gif_timing.h"
#include "plugin/parameters.h"
#include "tests/host/shell.h"
#include "tests/slices/setup_xml.h"
#include "ffgl/host_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

namespace tmzhost {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kPathSeparator = ';';
#else
constexpr char kPathSeparator = ':';
#endif

using tmztest::tool;
using tmztest::ToolRun;

class HostTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmztest::testFolder("tmz-host");
    }
    // Under wine a child's files stay open a moment after it has ended: the folder goes once
    // they are closed.
    void TearDown() override {
        std::error_code ec;
        for (int i = 0; i < 200 && (fs::remove_all(dir_, ec), ec); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ec) << ec.message();
    }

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
    const uint8_t marker[4] = {7, 70, 170, 255};  // opaque: frames store straight alpha
    std::memcpy(&picture.rgba[(9 * 20 + 19) * 4], marker, 4);  // bottom-right pixel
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

// The times the fake module logged, in order.
std::vector<double> loggedTimes(const std::string& err) {
    std::vector<double> times;
    for (size_t at = err.find("fake: time "); at != std::string::npos; at = err.find("fake: time ", at + 1))
        times.push_back(std::strtod(err.c_str() + at + 11, nullptr));
    return times;
}

// The host holds the time at 0 and draws until the module has loaded its picture (five draws
// here), then draws frame k at k / fps: the first frame shows the picture, never the wall clock.
TEST_F(HostTool, FramesFollowTheHostsTimeOnceTheModuleHasLoaded) {
    const ToolRun r = tool({"render", FAKE_SOURCE, "--out", out(), "--width", "4", "--height", "4", "--frames", "4",
                            "--fps", "8", "--set", "Level=1", "--set", "Picture=wait 5"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const size_t asked = r.err.find("fake: follows the host's time\n");
    ASSERT_NE(asked, std::string::npos) << r.err;
    EXPECT_LT(asked, r.err.find("fake: time ")) << "asked before the first frame: " << r.err;
    EXPECT_EQ(loggedTimes(r.err), (std::vector<double>{0, 0, 0, 0, 0, 0, 0.125, 0.25, 0.375})) << r.err;
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_TRUE(samePixel(frame(frameFileName("frame", k, 4)).pixel(1, 1), 255, 0, 0, 255)) << "frame " << k;
    // Whether the "waiting" note shows depends on the wall clock (two seconds), so a busy machine
    // may print it here: ALongLoadIsNamed holds the note itself.
}

// A load that takes a while is named; 500 draws with a pause after each take over two seconds.
TEST_F(HostTool, ALongLoadIsNamed) {
    const ToolRun r = tool({"render", FAKE_SOURCE, "--out", out(), "--width", "4", "--height", "4", "--set",
                            "Level=1", "--set", "Picture=wait 500"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("note: waiting for the module to load 'Picture' before frame 0\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(samePixel(frame("frame-0000.png").pixel(1, 1), 255, 0, 0, 255));
}

// Every failure says why in one "error:" line, exits non-zero and leaves nothing under the
// output's name: the outputs go to dir_/out, the inputs the rows need live in dir_/in.
TEST_F(HostTool, RenderErrorsLeaveNothingBehind) {
    const fs::path in = dir_ / "in";
    fs::create_directories(in / "empty");
    fs::create_directories(in / "folder.png");
    fs::create_directories(in / "fake");
    std::ofstream(in / "not-an-image.png") << "no picture here\n";
    std::ofstream(in / "a-file") << "x";
    {
        std::ofstream script(in / "fake" / "ffmpeg");
        script << "#!/bin/sh\necho 'fake ffmpeg: cannot encode' >&2\nexit 1\n";
    }
    fs::permissions(in / "fake" / "ffmpeg", fs::perms::owner_all);
    const std::string missing = (in / "missing-module.bin").u8string();

    enum Path { Keep, Empty, Fake };
    const struct {
        std::vector<std::string> args;  // after the module; --out defaults to dir_/out
        int status;
        std::vector<std::string> parts;  // of the one error line
        Path path = Keep;
        bool posixOnly = false;
        std::string module = FAKE_EFFECT;
    } cases[] = {
        {{"--width", "0"}, kExitUsage, {"error: --width: '0' is not a whole number from 1 to 16384"}},
        {{"--set", "Nope=1"}, kExitUsage, {"error: the module has no parameter 'Nope'"}},
        {{"--set", "Tint=Purple"}, kExitUsage, {"Red, Green, Blue"}},
        {{"--set", "Level=nan"}, kExitUsage, {"error: parameter 'Level': 'nan' is not a decimal number"}},
        {{"--hardware-size", "8x8"}, kExitUsage, {"smaller than the picture"}},
        {{"--input", "does-not-exist.png"}, kExitFailure, {"error: cannot open 'does-not-exist.png'"}},
        {{"--input", (in / "not-an-image.png").u8string()}, kExitFailure, {"error: cannot decode '", "not-an-image.png"}},
        {{"--documents", "no-such-documents-folder"}, kExitFailure, {"documents folder not found"}},
        {{"--documents", FAKE_SOURCE}, kExitFailure, {"is not a folder"}},
        {{"--set", "Picture=wait -1", "--ready-timeout", "0.2"}, kExitFailure,
         {"error: the module still loads 'Picture' after 0.2 s (--ready-timeout)"}},
        {{}, kExitFailure, {"error: cannot load module '" + missing + "': no such file"}, Keep, false, missing},
        {{"--out", (in / "a-file" / "frames").u8string()}, kExitFailure, {"error: cannot create folder '"}},
        {{"--out", (in / "a-file" / "loop.gif").u8string()}, kExitFailure, {"error: cannot create folder '"}},
        {{"--out", (in / "folder.png").u8string()}, kExitFailure, {"it is a folder"}},
        {{"--out", "@/still.png", "--frames", "3"}, kExitUsage, {"holds one frame"}},
        {{"--out", "@/loop.webm"}, kExitFailure, {"error: ffmpeg not found: needed to write loop.webm"}, Empty},
        {{"--out", "@/loop.mp4"}, kExitFailure, {"error: ffmpeg not found: needed to write loop.mp4"}, Empty},
        {{"--out", "@/loop.mov"}, kExitFailure, {"error: this ffmpeg has no HAP encoder"}, Fake, true},
        {{"--out", "@/loop.mov", "--codec", "prores"}, kExitFailure, {"error: this ffmpeg has no ProRes 4444 encoder"}, Fake, true},
        {{"--out", "@/loop.webm"}, kExitFailure, {"error: this ffmpeg has no VP9 (libvpx-vp9) encoder"}, Fake, true},
        {{"--out", "@/loop.mp4"}, kExitFailure, {"error: ffmpeg ", "fake ffmpeg: cannot encode"}, Fake, true},
        {{"--out", "@/loop.gif", "--codec", "prores"}, kExitUsage, {"error: --codec prores is for a .mov output"}},
        {{"--out", "@/loop.gif", "--fps", "60"}, kExitUsage,
         {"error: --fps 60 is too fast for a GIF: ", "so a GIF plays at most 50 fps. Give --fps 50 or less"}},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        if (c.posixOnly) continue;  // the fake ffmpeg is a shell script
#endif
        const fs::path outDir = dir_ / "out";
        std::vector<std::string> args = {"render", c.module, "--out", outDir.u8string(), "--width", "16", "--height", "16"};
        for (std::string a : c.args) {
            if (a.compare(0, 2, "@/") == 0) a = (outDir / a.substr(2)).u8string();
            args.push_back(a);
        }
        std::unique_ptr<EnvironmentScope> path;
        if (c.path != Keep) path = std::make_unique<EnvironmentScope>("PATH", (in / (c.path == Empty ? "empty" : "fake")).u8string());
        const ToolRun r = tool(args);
        path.reset();
        const std::string what = c.parts.front();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        std::vector<std::string> errors;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 7, "error: ") == 0) errors.push_back(line);
        ASSERT_EQ(errors.size(), 1u) << what << "\n" << r.err;
        for (const std::string& part : c.parts) EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
        EXPECT_FALSE(fs::exists(outDir) && !fs::is_empty(outDir)) << what << ": something was left in " << outDir;
        fs::remove_all(outDir);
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

    fs::create_directories(documents / ffgl::kHostAppFolders[1]);
    r = tool(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;

    r = tool(render);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("fake: documents"), std::string::npos) << r.err;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process code of each platform, as the ffmpeg writer uses it: arguments arrive as given,
// all the input arrives, the status comes back; a child that stops reading makes write() fail
// instead of ending the host; stop() ends a child that still waits for input.
TEST_F(HostTool, ChildProcesses) {
    fs::create_directories(dir_);
    const fs::path log = dir_ / "child.log";
    std::string data;
    for (int i = 0; i < 300000; ++i) data += char('a' + i % 26);  // more than a pipe holds
    std::string error;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(
        CHILD_PROGRAM, {"3", "two words", "quote\"inside", "back\\slash\\", "", "\\\"x"}, true, log.u8string(), error);
    ASSERT_TRUE(child) << error;
    ASSERT_TRUE(child->write(data.data(), data.size()));
    EXPECT_EQ(child->finish(), 3);
    EXPECT_EQ(fileText(log), "[two words]\n[quote\"inside]\n[back\\slash\\]\n[]\n[\\\"x]\n" + data);

    child = ChildProcess::start(CHILD_PROGRAM, {"now"}, true, std::string(), error);
    ASSERT_TRUE(child) << error;
    bool wrote = true;
    for (int i = 0; i < 100 && wrote; ++i) wrote = child->write(data.data(), data.size());
    EXPECT_FALSE(wrote);
    EXPECT_EQ(child->finish(), 7);

    child = ChildProcess::start(CHILD_PROGRAM, {"0"}, true, std::string(), error);
    ASSERT_TRUE(child) << error;
    child->stop();
    EXPECT_EQ(child->finish(), -1);

    // The environment: this one's, with the given entries on top.
    {
        EnvironmentScope kept("TMZ_CHILD_KEPT", std::string("kept"));
        EnvironmentScope replaced("TMZ_CHILD_SET", std::string("old"));
        child = ChildProcess::start(CHILD_PROGRAM, {"env", "TMZ_CHILD_KEPT", "TMZ_CHILD_SET", "TMZ_CHILD_NEW", "TMZ_CHILD_NONE"},
                                    false, log.u8string(), error, {"TMZ_CHILD_SET=new", "TMZ_CHILD_NEW=a=b"});
        ASSERT_TRUE(child) << error;
        EXPECT_EQ(child->finish(), 0);
        EXPECT_EQ(fileText(log), "TMZ_CHILD_KEPT=kept\nTMZ_CHILD_SET=new\nTMZ_CHILD_NEW=a=b\nTMZ_CHILD_NONE unset\n");
    }

    EXPECT_FALSE(ChildProcess::start((dir_ / "no-such-program").u8string(), {}, false, std::string(), error));
    EXPECT_FALSE(error.empty());

    const fs::path program = fs::u8path(CHILD_PROGRAM);
    EnvironmentScope path("PATH", (dir_ / "nothing-here").u8string() + (kPathSeparator + program.parent_path().u8string()));
    const std::string found = findProgram("tmz_host_child");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(fs::equivalent(fs::u8path(found), program)) << found;
    EXPECT_EQ(findProgram("no-such-program"), "");
}

#if defined(LOGOTRAIN_FX) && defined(LOGOTRAIN)

TEST_F(HostTool, InfoOfBothModules) {
    const struct {
        const char* module;
        const char* id;
        const char* type;
        bool effect;
        const char* inputs;
    } cases[] = {
        {LOGOTRAIN_FX, "  id: \"KQX2\"\n", "  type: 0 (effect)\n", true, "  min inputs: 1\n  max inputs: 1\n"},
        {LOGOTRAIN, "  id: \"KQX1\"\n", "  type: 1 (source)\n", false, "  min inputs: 0\n  max inputs: 0\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = tool({"info", c.module});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        const std::string count = "parameters: " + std::to_string(tmz::parameters(c.effect).size()) + "\n";
        for (const std::string& part : {std::string(c.id), std::string(c.type), count, std::string(c.inputs),
                                        std::string("  name: \"Tamzo Logotrain\"\n")}) {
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

#ifndef _WIN32

using tmztest::commandOutput;
using tmztest::shellQuoted;

bool haveProgram(const char* name) { return !findProgram(name).empty(); }

// A short loop of the real source module in each format decodes to the asked size, frame count
// and codec; GIF and MP4 show the background colour where nothing is drawn, HAP keeps alpha.
TEST_F(HostTool, LoopExportsDecodeAsAsked) {
    if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe on PATH";
    const struct {
        const char* name;
        uint32_t width, height;
        const char* stream;  // what ffprobe says, in its order
        const char* note;    // a line the tool must print, or ""
        uint8_t corner[4];   // top-left pixel of frame 0, decoded as RGBA
        int tolerance;
    } cases[] = {
        {"loop.gif", 64, 36, "codec_name=gif\ncodec_tag_string=[0][0][0][0]\nwidth=64\nheight=36\npix_fmt=bgra\n", "",
         {0x20, 0x40, 0x60, 255}, 8},
        {"loop.mp4", 64, 36, "codec_name=h264\ncodec_tag_string=avc1\nwidth=64\nheight=36\npix_fmt=yuv420p\n", "",
         {0x20, 0x40, 0x60, 255}, 6},
        {"odd.mp4", 65, 37, "codec_name=h264\ncodec_tag_string=avc1\nwidth=66\nheight=38\npix_fmt=yuv420p\n",
         "note: H.264 in yuv420p needs even sides: odd.mp4 is 66x38", {0x20, 0x40, 0x60, 255}, 6},
        {"loop.mov", 64, 36, "codec_name=hap\ncodec_tag_string=Hap5\nwidth=64\nheight=36\npix_fmt=rgba\n", "",
         {0, 0, 0, 0}, 0},
        {"odd.mov", 66, 38, "codec_name=hap\ncodec_tag_string=Hap5\nwidth=68\nheight=40\npix_fmt=rgba\n",
         "note: HAP needs sides that are multiples of 4: odd.mov is 68x40", {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const fs::path file = dir_ / c.name;
        const ToolRun r = tool({"render", LOGOTRAIN, "--out", file.u8string(), "--width", std::to_string(c.width),
                                "--height", std::to_string(c.height), "--frames", "16", "--fps", "30", "--set",
                                "Speed=100", "--background", "#204060"});
        ASSERT_EQ(r.status, kExitOk) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        const std::string probe = commandOutput(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,codec_tag_string,width,height,pix_fmt,nb_read_frames -of default=noprint_wrappers=1 " +
            shellQuoted(file));
        EXPECT_EQ(probe, std::string(c.stream) + "nb_read_frames=16\n") << c.name;
        const std::string corner =
            commandOutput("ffmpeg -v error -i " + shellQuoted(file) + " -frames:v 1 -f rawvideo -pix_fmt rgba -");
        ASSERT_GE(corner.size(), 4u) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(uint8_t(corner[size_t(i)]), c.corner[i], c.tolerance) << c.name << " channel " << i;
        EXPECT_EQ(fileCount(), size_t(&c - cases) + 1) << "a temporary file was left beside " << c.name;
    }
    // GIF: the application extension that makes players loop, with 0 repeats (forever).
    std::ifstream gif(dir_ / "loop.gif", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(gif)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos);
}

// Mean difference of two frames in premultiplied RGBA (where alpha is low, straight colour
// says little).
double difference(const Image& a, const Image& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            const double va = c == 3 ? a.rgba[i + 3] : a.rgba[i + c] * a.rgba[i + 3] / 255.0;
            const double vb = c == 3 ? b.rgba[i + 3] : b.rgba[i + c] * b.rgba[i + 3] / 255.0;
            sum += std::abs(va - vb);
        }
    }
    return sum / double(a.rgba.size());
}

// "Speed" 100 moves 12 tiles 3 slots a second, and the line repeats every 12 slots: at 8 fps
// frame 32 (4 s on) shows frame 0 again, on any machine, because each frame is drawn at its own
// time on the host's timeline. An eighth of a second less or more does not close the loop.
TEST_F(HostTool, LoopClosesExactly) {
    const ToolRun r = tool({"render", LOGOTRAIN, "--out", out(), "--width", "160", "--height", "90", "--fps", "8",
                            "--frames", "34", "--set", "Speed=100", "--set", "Tiles=12"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image first = frame("frame-0000.png");
    const double motion = difference(first, frame("frame-0001.png"));
    ASSERT_GT(motion, 1.0) << "the line does not move, or nothing is drawn";
    EXPECT_LT(difference(first, frame("frame-0032.png")), 0.01) << "the loop shows a seam";
    EXPECT_GT(difference(first, frame("frame-0031.png")), motion * 0.5);
    EXPECT_GT(difference(first, frame("frame-0033.png")), motion * 0.5);
}

#endif  // _WIN32

// A GIF without --fps plays at the planner's rate: "Speed" 100 with one picture repeats every
// third of a second, whole frames at 48 fps, and the file's delays are never under 2 hundredths.
TEST_F(HostTool, GifTakesThePlannersRate) {
    const fs::path file = dir_ / "loop.gif";
    const ToolRun r = tool({"render", LOGOTRAIN, "--out", file.u8string(), "--width", "16", "--height", "8",
                            "--seconds", "auto", "--set", "Speed=100", "--set", "Pattern=A"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.out.find("GIF: 48 fps"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("loop: 0.333 s, 16 frames at 48 fps"), std::string::npos) << r.out;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GifTiming gif;
    ASSERT_TRUE(readGifTiming(bytes.data(), bytes.size(), gif));
    ASSERT_EQ(gif.fileDelaysMs.size(), 16u);
    int32_t total = 0;
    for (const int32_t ms : gif.fileDelaysMs) {
        EXPECT_GE(ms, 20);
        total += ms;
    }
    EXPECT_EQ(total, 330);  // a third of a second, to the hundredth
}

// Frames drawn with a pause longer than the module's own longest step (0.1 s) before each are
// the same, byte for byte, as frames drawn at once: the motion, Pop and Spin follow the host's
// time, not how long a frame took.
TEST_F(HostTool, SlowFramesShowTheSameMotion) {
    RenderOptions options;
    options.width = 96;
    options.height = 54;
    options.frames = 5;
    options.fps = 5;
    options.settings = {"Speed=100", "Tiles=4", "Spin=90", "Pop=on", "Pop Speed=1"};
    std::vector<Image> runs[2];
    for (int slow = 0; slow < 2; ++slow) {
        options.out = (dir_ / (slow ? "slow" : "fast")).u8string();
        options.testFrameDelaySeconds = slow ? 0.25 : 0.0;
        std::ostringstream out, err;
        ASSERT_EQ(runRender(LOGOTRAIN, options, out, err), kExitOk) << err.str();
        for (uint32_t k = 0; k < options.frames; ++k)
            runs[slow].push_back(frame((slow ? "slow/" : "fast/") + frameFileName("frame", k, options.frames)));
    }
    EXPECT_FALSE(runs[0][0].rgba == runs[0][1].rgba) << "nothing moves";
    for (uint32_t k = 0; k < options.frames; ++k) EXPECT_TRUE(runs[0][k].rgba == runs[1][k].rgba) << "frame " << k;
}

// A large picture takes seconds to decode (more under the sanitizers), yet frame 0 shows it
// without --warmup: 4 tiles of a square picture in 320 px are 61.5 px wide, centred in 80 px slots.
TEST_F(HostTool, APictureThatDecodesSlowlyIsInFrameZero) {
    fs::create_directories(dir_);
    Image picture;
    picture.width = picture.height = 2400;
    picture.rgba.assign(size_t(picture.width) * picture.height * 4, 0);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 255;
        picture.rgba[i + 3] = 255;
    }
    std::string error;
    const fs::path file = dir_ / "large.png";
    ASSERT_TRUE(writePngFile(file.u8string(), picture, error)) << error;
    const ToolRun r = tool({"render", LOGOTRAIN, "--out", (dir_ / "frames").u8string(), "--width", "320", "--height",
                            "90", "--set", "Tiles=4", "--set", "Pattern=A", "--set", "Image A=" + file.u8string()});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image img = frame("frames/frame-0000.png");
    for (uint32_t x : {40u, 120u, 200u, 280u}) {
        EXPECT_TRUE(samePixel(img.pixel(x, 45), 255, 0, 0, 255)) << "tile centre " << x;
        EXPECT_TRUE(samePixel(img.pixel(x, 45 - 28), 255, 0, 0, 255)) << "inside the top edge " << x;
        EXPECT_EQ(img.pixel(x - 40, 45)[3], 0) << "between tiles " << x - 40;
    }
}

// Bad input fails before the first frame is written, with one error line that names the file or
// the number and why, and the status of its kind: a usage error for what the line says, a failure
// for what the module cannot load. No loop line is printed for a render that does not happen.
TEST_F(HostTool, BadInputFailsBeforeAnyFrame) {
    const fs::path in = dir_ / "in";
    fs::create_directories(in);
    std::ofstream(in / "text.png") << "no picture here\n";
    std::ofstream(in / "cut.gif") << "GIF89a";  // the signature and nothing after
    const std::string missing = (in / "missing.png").u8string();
    const std::string text = (in / "text.png").u8string();
    const std::string cut = (in / "cut.gif").u8string();
    const std::string allow = " (--allow-missing draws the module's badge instead)";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;  // the one error line
    } cases[] = {
        {{"--set", "Image A=" + missing}, kExitFailure, "cannot load picture '" + missing + "': cannot read file" + allow},
        {{"--set", "Image B=" + text}, kExitFailure, "cannot load picture '" + text + "': unknown image type" + allow},
        {{"--set", "Image A=" + missing, "--set", "Image D=" + cut}, kExitFailure,
         "cannot load pictures '" + missing + "': cannot read file; '" + cut + "': unknown code" + allow},
        {{"--seconds", "0x10"}, kExitUsage,
         "--seconds: '0x10' is not a number of seconds above 0, at most 86400 (try 'logotrain-host --help')"},
        {{"--seconds", "nan"}, kExitUsage,
         "--seconds: 'nan' is not a number of seconds above 0, at most 86400 (try 'logotrain-host --help')"},
        {{"--fps", "1e-9"}, kExitUsage,
         "--fps: '1e-9' is not a number of frames per second from 1 to 1000 (try 'logotrain-host --help')"},
        {{"--fps", "5000"}, kExitUsage,
         "--fps: '5000' is not a number of frames per second from 1 to 1000 (try 'logotrain-host --help')"},
        {{"--seconds", "20000", "--fps", "60"}, kExitUsage,
         "--seconds 20000 at 60 fps gives 1200000 frames, more than a render writes (1000000) (try "
         "'logotrain-host --help')"},
        {{"--set", "Speed=nan", "--seconds", "auto"}, kExitUsage, "parameter 'Speed': 'nan' is not a decimal number"},
        {{"--set", "Speed=inf", "--seconds", "4"}, kExitUsage, "parameter 'Speed': 'inf' is not a decimal number"},
        {{"--set", "Spin=0x10", "--seconds", "auto"}, kExitUsage, "parameter 'Spin': '0x10' is not a decimal number"},
        {{"--set", "Speed=1e39", "--seconds", "auto"}, kExitUsage,
         "parameter 'Speed': '1e39' is beyond the float the module takes (at most 3.4e38 either way)"},
    };
    const fs::path outDir = dir_ / "out";
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", LOGOTRAIN, "--out", outDir.u8string(), "--width", "64",
                                         "--height", "36", "--fps", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
        std::vector<std::string> errors;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 7, "error: ") == 0) errors.push_back(line);
        EXPECT_EQ(errors, std::vector<std::string>{"error: " + c.line}) << r.err;
        EXPECT_EQ(r.out.find("loop:"), std::string::npos) << c.line << "\n" << r.out;
        EXPECT_EQ(r.out.find("rendered"), std::string::npos) << c.line << "\n" << r.out;
        EXPECT_FALSE(fs::exists(outDir)) << c.line << ": " << outDir << " was made";
        fs::remove_all(outDir);
    }
}

// --allow-missing keeps the badge on purpose: the render goes on, with a note naming the file,
// and the frame is the one drawn with no picture given at all.
TEST_F(HostTool, AllowMissingDrawsTheBadge) {
    const std::string missing = (dir_ / "missing.png").u8string();
    const std::vector<std::string> common = {"render", LOGOTRAIN, "--width", "64", "--height", "36", "--set",
                                             "Pattern=A", "--set", "Tiles=2"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--out", (dir_ / "badge").u8string(), "--set", "Image A=" + missing, "--allow-missing"});
    const ToolRun r = tool(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("cannot load image '" + missing + "': cannot read file\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("note: the module draws its badge for '" + missing + "': cannot read file (--allow-missing)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;
    args = common;
    args.insert(args.end(), {"--out", (dir_ / "empty").u8string()});
    ASSERT_EQ(tool(args).status, kExitOk);
    const Image badge = frame("badge/frame-0000.png");
    EXPECT_TRUE(badge.rgba == frame("empty/frame-0000.png").rgba);
    EXPECT_GT(badge.pixel(16, 18)[3], 0) << "no badge in the first tile's centre";
}

// With "Each Slice" frame 0 waits for the setups to be read: the one slice switched on, the left half of
// 320 x 90, holds both tiles (80 px slots, centres 40 and 120); the whole output would put them at
// 80 and 240. No picture: its load would queue behind the scan and hide a missing wait.
TEST_F(HostTool, SetupsAreReadBeforeFrameZero) {
    const fs::path documents = dir_ / "Documents";
    const fs::path live = documents / ffgl::kHostAppFolders[0] / ffgl::kLiveSetupFile;
    fs::create_directories(live.parent_path());
    using tmztest::box;
    tmztest::Screen screen{"Screen 1", {tmztest::slice("Left", box(0, 0, 160, 90))}};
    // Switched-off slices that make the file take a while to read.
    for (int i = 0; i < 20000; ++i) {
        screen.layers.push_back(tmztest::slice("Off", box(160, 0, 320, 90)));
        screen.layers.back().enabled = "0";
    }
    std::ofstream(live) << tmztest::setupXml({screen}, 320, 90);
    const ToolRun r = tool({"render", LOGOTRAIN, "--out", (dir_ / "frames").u8string(), "--width", "320", "--height",
                            "90", "--documents", documents.u8string(), "--set", "Area=Each Slice", "--set",
                            "Tiles=2", "--set", "Pattern=A"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Image img = frame("frames/frame-0000.png");
    for (uint32_t x : {40u, 120u}) EXPECT_GT(img.pixel(x, 45)[3], 0) << "slice, tile " << x;
    for (uint32_t x : {200u, 240u, 280u}) EXPECT_EQ(img.pixel(x, 45)[3], 0) << "outside the slice " << x;
}

#endif


}  // namespace
}  // namespace tmzhost
