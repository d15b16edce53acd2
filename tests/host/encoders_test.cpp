// The export's encoders on small frames: each file decodes back to what went in (PNG exactly,
// the others by ffmpeg within their codec's loss), GIF delays add up to the loop, and the GIF
// writer takes its frames in two passes.
#include "host/support/console.h"
#include "host/encode/image.h"
#include "host/encode/image_io.h"
#include "host/cli/tool.h"
#include "host/encode/outputs.h"
#include "host/encode/writer_gif.h"
#include "host/encode/writer_png.h"
#include "tests/host/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace tmzhost {
namespace {

namespace fs = std::filesystem;

class Encoders : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tmz-encoders-" + std::string(info->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Premultiplied RGBA: a diagonal gradient whose alpha falls from left to right, a bright square
// at x = shift, and a transparent corner.
Image makeFrame(uint32_t w, uint32_t h, uint32_t shift) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
            const uint8_t a = x < 2 && y < 2 ? 0 : uint8_t(255 - x * 128 / w);
            const bool square = x >= shift && x < shift + 4 && y >= h / 2 && y < h / 2 + 4;
            const uint8_t c[3] = {uint8_t(square ? 250 : x * 255 / w), uint8_t(square ? 240 : y * 255 / h),
                                  uint8_t(square ? 40 : 128)};
            for (int i = 0; i < 3; ++i) p[i] = uint8_t((c[i] * a + 127) / 255);
            p[3] = a;
        }
    return img;
}

// An output of `frames` frames of w x h at `file`, of the kind its name (and codec) choose.
OutputSettings outputAt(const fs::path& file, uint32_t w, uint32_t h, uint32_t frames, double fps = 60.0,
                        const std::string& codec = "") {
    OutputSettings s;
    s.path = file.u8string();
    s.kind = outputKind(s.path, codec);
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.fps = fps;
    return s;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PngEncoder, DecodesToTheFrameWithEachFilter) {
    const fs::path file = fs::temp_directory_path() / "tmz-encoders-png.png";
    for (const PngEncoder::Filter filter : {PngEncoder::Filter::None, PngEncoder::Filter::Sub, PngEncoder::Filter::Up})
        for (const auto& size : {std::pair<uint32_t, uint32_t>{1, 1}, {7, 5}, {33, 17}}) {
            Image straight = makeFrame(size.first, size.second, 1);
            unpremultiply(straight.rgba);
            PngEncoder encoder(PngEncoder::kDefaultLevel, filter);
            std::string error;
            ASSERT_TRUE(writeFileBytes(file.u8string(), encoder.encode(straight), error)) << error;
            Image back;
            ASSERT_TRUE(loadImageFile(file.u8string(), back, error)) << error;
            EXPECT_EQ(back.width, straight.width);
            EXPECT_EQ(back.height, straight.height);
            EXPECT_TRUE(back.rgba == straight.rgba) << "filter " << int(filter) << ", " << size.first << "x" << size.second;
        }
    fs::remove(file);
}

// The PNG frames the tool writes hold the frame as drawn, in straight alpha.
TEST_F(Encoders, PngWriterWritesTheFrame) {
    const OutputSettings s = outputAt(dir_ / "frames", 21, 9, 2);
    std::ostringstream notes;
    std::string error;
    std::unique_ptr<FrameWriter> writer = openWriter(s, notes, error);
    ASSERT_TRUE(writer) << error;
    for (uint32_t k = 0; k < 2; ++k) {
        Image frame = makeFrame(s.width, s.height, k * 5);
        ASSERT_TRUE(writer->write(frame, error)) << error;
    }
    ASSERT_TRUE(writer->finish(error)) << error;
    for (uint32_t k = 0; k < 2; ++k) {
        Image expected = makeFrame(s.width, s.height, k * 5);
        unpremultiply(expected.rgba);
        Image back;
        ASSERT_TRUE(loadImageFile((dir_ / "frames" / frameFileName("frame", k, 2)).u8string(), back, error)) << error;
        EXPECT_TRUE(back.rgba == expected.rgba) << "frame " << k;
    }
}

TEST(GifDelays, AddUpToTheLoop) {
    const struct {
        uint32_t frames;
        double fps;
        uint32_t hundredths;  // the loop's length
    } cases[] = {{60, 15, 400}, {16, 15, 107}, {90, 30, 300}, {7, 24, 29}, {50, 50, 100}, {3, 7, 43}};
    for (const auto& c : cases) {
        const std::vector<uint16_t> delays = gifDelays(c.frames, c.fps);
        ASSERT_EQ(delays.size(), c.frames);
        EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0u), c.hundredths) << c.frames << " at " << c.fps;
        // Each is the frame time rounded down or up: never two frames' worth of error.
        for (uint16_t d : delays) EXPECT_LE(std::abs(d - 100.0 / c.fps), 1.0) << c.frames << " at " << c.fps;
    }
    // 15 fps: 7, 6, 7 cs in turn, never drifting.
    EXPECT_EQ(gifDelays(6, 15), (std::vector<uint16_t>{7, 6, 7, 7, 6, 7}));
}

// The delays of a GIF file's frames (its Graphic Control Extensions), in hundredths.
std::vector<uint16_t> fileDelays(const std::vector<uint8_t>& gif) {
    std::vector<uint16_t> delays;
    for (size_t i = 0; i + 8 <= gif.size(); ++i)
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 4 && gif[i + 7] == 0)
            delays.push_back(uint16_t(gif[i + 4] | gif[i + 5] << 8));
    return delays;
}

// Two passes over the same frames: the palette from the first, the file from the second; the
// file appears only at the end, and a pass of the wrong length fails.
TEST_F(Encoders, GifWriterTakesTwoPasses) {
    const OutputSettings s = outputAt(dir_ / "loop.gif", 24, 12, 4, 15);
    std::ostringstream notes;
    std::string error;
    std::unique_ptr<FrameWriter> writer = openWriter(s, notes, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_EQ(writer->passes(), 2);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_TRUE(writer->endPass(error)) << error;
        }
        for (uint32_t k = 0; k < s.frames; ++k) {
            Image frame = makeFrame(s.width, s.height, k * 4);
            ASSERT_TRUE(writer->write(frame, error)) << error;
        }
        EXPECT_FALSE(fs::exists(dir_ / "loop.gif"));
    }
    Image extra = makeFrame(s.width, s.height, 0);
    EXPECT_FALSE(writer->write(extra, error));
    EXPECT_NE(error.find("more frames than planned"), std::string::npos) << error;

    // Short passes fail instead of writing a GIF with missing frames.
    std::unique_ptr<FrameWriter> shortPass = openWriter(s, notes, error);
    ASSERT_TRUE(shortPass);
    Image frame = makeFrame(s.width, s.height, 0);
    ASSERT_TRUE(shortPass->write(frame, error));
    EXPECT_FALSE(shortPass->endPass(error));
    EXPECT_FALSE(shortPass->finish(error));
    shortPass.reset();
    EXPECT_FALSE(fs::exists(dir_ / "loop.gif"));
}

// The frame loop hands a two-pass writer every frame twice, at the same times, each pass from a
// new instance so that the module's motion starts again.
TEST_F(Encoders, FrameLoopRunsBothPassesOnTheHostsTime) {
    std::ostringstream out, err;
    const int status = runTool({"render", FAKE_SOURCE, "--out", (dir_ / "loop.gif").u8string(), "--width", "8",
                                "--height", "8", "--frames", "3", "--fps", "10", "--set", "Level=1", "--set",
                                "Picture=wait 0"},
                               out, err);
    ASSERT_EQ(status, kExitOk) << err.str();
    std::vector<double> times;
    const std::string log = err.str();
    for (size_t at = log.find("fake: time "); at != std::string::npos; at = log.find("fake: time ", at + 1))
        times.push_back(std::strtod(log.c_str() + at + 11, nullptr));
    // Each pass on an instance of its own: the ready wait's draw at 0, then 0, 0.1, 0.2.
    EXPECT_EQ(times, (std::vector<double>{0, 0, 0.1, 0.2, 0, 0, 0.1, 0.2})) << log;
    EXPECT_EQ(fileDelays(readFile(dir_ / "loop.gif")), (std::vector<uint16_t>{10, 10, 10}));
}

#ifndef _WIN32

using tmztest::commandOutput;
using tmztest::shellQuoted;

bool haveFfmpeg() { return !findProgram("ffmpeg").empty() && !findProgram("ffprobe").empty(); }

// Writes `frames` frames of makeFrame into `name` through the writer its name (and codec) choose.
void writeLoop(const fs::path& file, const std::string& codec, uint32_t w, uint32_t h, uint32_t frames, double fps) {
    OutputSettings s = outputAt(file, w, h, frames, fps, codec);
    s.background = Rgb{0x20, 0x40, 0x60};
    std::ostringstream notes;
    std::string error;
    std::unique_ptr<FrameWriter> writer = openWriter(s, notes, error);
    ASSERT_TRUE(writer) << error;
    for (int pass = 0; pass < writer->passes(); ++pass) {
        if (pass > 0) {
            ASSERT_TRUE(writer->endPass(error)) << error;
        }
        for (uint32_t k = 0; k < frames; ++k) {
            Image frame = makeFrame(w, h, k * 3);
            ASSERT_TRUE(writer->write(frame, error)) << error;
        }
    }
    ASSERT_TRUE(writer->finish(error)) << error;
}

// Mean absolute difference per channel of decoded RGBA against `expected`.
double meanDifference(const std::string& decoded, const std::vector<uint8_t>& expected) {
    if (decoded.size() != expected.size()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < expected.size(); ++i) sum += std::abs(int(uint8_t(decoded[i])) - int(expected[i]));
    return sum / double(expected.size());
}

// The LZW coder on its own: a GIF of one frame of given indices decodes to exactly them, for
// sizes that cross each code width and the table's reset.
TEST_F(Encoders, GifLzwDecodesToItsIndices) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe on PATH";
    const struct {
        uint32_t w, h;
        int kind;  // 0: noise, 1: runs, 2: one index
    } cases[] = {{1, 1, 0}, {17, 3, 0}, {64, 64, 1}, {300, 200, 0}, {300, 200, 1}, {256, 256, 2}};
    uint32_t seed = 12345;
    for (const auto& c : cases) {
        std::vector<uint8_t> idx(size_t(c.w) * c.h);
        for (size_t i = 0; i < idx.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            idx[i] = c.kind == 0 ? uint8_t(seed >> 24) : c.kind == 1 ? uint8_t((i / 7) % 5 + (seed >> 31)) : 9;
        }
        std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', uint8_t(c.w), uint8_t(c.w >> 8), uint8_t(c.h),
                                    uint8_t(c.h >> 8), 0xF7, 0, 0};
        for (int i = 0; i < 256; ++i) gif.insert(gif.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, uint8_t(c.w), uint8_t(c.w >> 8), uint8_t(c.h), uint8_t(c.h >> 8), 0});
        appendGifLzw(idx.data(), idx.size(), gif);
        gif.push_back(0x3B);
        const fs::path file = dir_ / "lzw.gif";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
        const std::string rgb = commandOutput("ffmpeg -v error -i " + shellQuoted(file) + " -f rawvideo -pix_fmt rgb24 -");
        ASSERT_EQ(rgb.size(), idx.size() * 3) << c.w << "x" << c.h;
        size_t wrong = 0;
        for (size_t i = 0; i < idx.size(); ++i) wrong += uint8_t(rgb[i * 3]) != idx[i];
        EXPECT_EQ(wrong, 0u) << c.w << "x" << c.h << " kind " << c.kind;
    }
}

// Each loop format decodes to its frames: GIF and MP4 over the background, WebM and ProRes with
// the alpha (the transparent corner stays transparent), within the codec's loss.
TEST_F(Encoders, LoopsDecodeToTheirFrames) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe on PATH";
    const struct {
        const char* name;
        const char* codec;
        const char* probe;     // ffprobe's stream fields
        const char* decoder;   // ffmpeg's input options, for the alpha
        bool alpha;
        double tolerance;      // mean difference per channel
    } cases[] = {
        {"loop.gif", "", "codec_name=gif\nprofile=unknown\npix_fmt=bgra\n", "", false, 6},
        {"loop.mp4", "", "codec_name=h264\nprofile=High\npix_fmt=yuv420p\n", "", false, 6},
        {"loop.webm", "", "codec_name=vp9\nprofile=Profile 0\npix_fmt=yuv420p\nTAG:alpha_mode=1\n",
         "-c:v libvpx-vp9 ", true, 6},
        {"loop.mov", "prores", "codec_name=prores\nprofile=4444\npix_fmt=yuva444p12le\n", "", true, 2},
    };
    const uint32_t w = 32, h = 16, frames = 5;
    for (const auto& c : cases) {
        const fs::path file = dir_ / c.name;
        writeLoop(file, c.codec, w, h, frames, 15);
        const std::string probe = commandOutput(
            "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt:stream_tags=alpha_mode "
            "-of default=noprint_wrappers=1 " + shellQuoted(file));
        EXPECT_EQ(probe, c.probe) << c.name;
        const std::string rgba = commandOutput(std::string("ffmpeg -v error ") + c.decoder + "-i " + shellQuoted(file) +
                                               " -f rawvideo -pix_fmt rgba -");
        ASSERT_EQ(rgba.size(), size_t(w) * h * 4 * frames) << c.name;
        for (uint32_t k = 0; k < frames; ++k) {
            Image expected = makeFrame(w, h, k * 3);
            if (c.alpha)
                unpremultiply(expected.rgba);
            else
                compositeOver(expected.rgba, Rgb{0x20, 0x40, 0x60});
            const std::string decoded = rgba.substr(size_t(w) * h * 4 * k, size_t(w) * h * 4);
            if (c.alpha) {
                // Colour where alpha is 0 says nothing: compare premultiplied.
                std::string pre = decoded;
                for (size_t i = 0; i < pre.size(); i += 4)
                    for (size_t j = 0; j < 3; ++j)
                        pre[i + j] = char(uint8_t(uint8_t(pre[i + j]) * uint8_t(pre[i + 3]) / 255));
                Image premultiplied = makeFrame(w, h, k * 3);
                EXPECT_LT(meanDifference(pre, premultiplied.rgba), c.tolerance) << c.name << " frame " << k;
                EXPECT_LE(uint8_t(decoded[3]), 8) << c.name << ": the transparent corner";
            } else {
                EXPECT_LT(meanDifference(decoded, expected.rgba), c.tolerance) << c.name << " frame " << k;
            }
        }
    }
    // The GIF lasts its loop exactly: 5 frames at 15 fps are 33 cs, as 7 + 6 + 7 + 7 + 6.
    EXPECT_EQ(fileDelays(readFile(dir_ / "loop.gif")), (std::vector<uint16_t>{7, 6, 7, 7, 6}));
}

#endif

}  // namespace
}  // namespace tmzhost
