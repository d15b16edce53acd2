// The export's encoders on small frames: a path names its format or fails with the list of
// formats; each file decodes back to what went in (PNG and WebP exactly, the others by ffmpeg
// within their codec's loss, the YUV ones with the colours their tags promise); GIF delays and
// WebP frame times add up to the loop, and the GIF writer takes its frames in two passes.
#include "host/support/console.h"
#include "host/encode/image.h"
#include "host/encode/image_io.h"
#include "host/cli/tool.h"
#include "host/encode/outputs.h"
#include "host/encode/writer_gif.h"
#include "host/encode/writer_png.h"
#include "tests/host/shell.h"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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
        // The process's id too: another checkout's run of the same test must not share it.
        dir_ = fs::temp_directory_path() /
               ("tmz-encoders-" + std::string(info->name()) + "-" + std::to_string(processId()));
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
    const fs::path file = fs::temp_directory_path() / ("tmz-encoders-png-" + std::to_string(processId()) + ".png");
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

// The extension names the format, whatever its case; --codec chooses among a .mov's; a path
// without an extension is a folder of PNG frames; any other extension, or a codec its
// extension has not, fails naming what there is.
TEST_F(Encoders, PathsNameTheirFormat) {
    const struct {
        const char* path;
        const char* codec;
        OutputKind kind;
        const char* error;  // a part of the message, or "" when the path is taken
    } cases[] = {
        {"frames", "", OutputKind::PngFolder, ""},
        {"out.d/frames", "", OutputKind::PngFolder, ""},
        {"out/.frames", "", OutputKind::PngFolder, ""},
        {"a.webx/", "", OutputKind::PngFolder, ""},
        {"still.PNG", "", OutputKind::PngFile, ""},
        {"loop.gif", "", OutputKind::Gif, ""},
        {"loop.WebP", "", OutputKind::WebP, ""},
        {"loop.mp4", "", OutputKind::Mp4, ""},
        {"loop.mov", "", OutputKind::HapMov, ""},
        {"loop.mov", "hap", OutputKind::HapMov, ""},
        {"loop.MOV", "hapq", OutputKind::HapQMov, ""},
        {"loop.mov", "prores", OutputKind::ProResMov, ""},
        {"loop.webm", "", OutputKind::WebM, ""},
        {"a.webx", "", OutputKind::PngFolder,
         "--out a.webx: no format has the extension .webx (formats: .png .gif .webp .mp4 .mov .webm; a path "
         "without an extension is a folder of PNG frames)"},
        {"renders/v1.2", "", OutputKind::PngFolder, "no format has the extension .2"},
        {"loop.mp4", "hapq", OutputKind::PngFolder, "--codec hapq is for a .mov output, not --out loop.mp4"},
        {"frames", "prores", OutputKind::PngFolder, "--codec prores is for a .mov output, not --out frames"},
    };
    for (const auto& c : cases) {
        OutputKind kind = OutputKind::Gif;
        std::string error;
        const bool taken = outputKind(c.path, c.codec, kind, error);
        EXPECT_EQ(taken, *c.error == '\0') << c.path << " " << c.codec << ": " << error;
        if (taken) {
            EXPECT_EQ(int(kind), int(c.kind)) << c.path << " " << c.codec;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // The tool refuses it before it draws, and makes nothing.
    std::ostringstream out, err;
    const fs::path unknown = dir_ / "a.webx";
    EXPECT_EQ(runTool({"render", FAKE_SOURCE, "--out", unknown.u8string()}, out, err), kExitUsage);
    EXPECT_NE(err.str().find("no format has the extension .webx (formats: .png .gif .webp"), std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(unknown));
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

// A WebP decodes, with libwebp's own decoder, to its frames exactly, alpha too; it loops
// forever; each frame lasts from round(1000 k / fps) ms to the next, so the loop lasts its
// length in whole milliseconds.
TEST_F(Encoders, WebpKeepsItsFramesAndTimes) {
    const uint32_t w = 36, h = 20, frames = 7;
    const double fps = 30;
    const OutputSettings s = outputAt(dir_ / "loop.webp", w, h, frames, fps);
    ASSERT_EQ(s.kind, OutputKind::WebP);
    std::ostringstream notes;
    std::string error;
    std::unique_ptr<FrameWriter> writer = openWriter(s, notes, error);
    ASSERT_TRUE(writer) << error;
    for (uint32_t k = 0; k < frames; ++k) {
        Image frame = makeFrame(w, h, k * 4);
        ASSERT_TRUE(writer->write(frame, error)) << error;
    }
    EXPECT_FALSE(fs::exists(s.path)) << "named before it was complete";
    ASSERT_TRUE(writer->finish(error)) << error;
    writer.reset();

    const std::vector<uint8_t> bytes = readFile(s.path);
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.loop_count, 0u) << "0 loops forever";
    EXPECT_EQ(info.frame_count, frames);
    uint32_t k = 0;
    uint8_t* rgba = nullptr;
    int endsAt = 0;
    while (WebPAnimDecoderGetNext(decoder, &rgba, &endsAt) && k < frames) {
        EXPECT_EQ(endsAt, int(std::lround(1000.0 * (k + 1) / fps))) << "frame " << k;
        Image expected = makeFrame(w, h, k * 4);
        unpremultiply(expected.rgba);
        // Lossless: every byte where there is something to see; colour under alpha 0 is free.
        size_t wrong = 0;
        for (size_t i = 0; i < expected.rgba.size(); i += 4)
            wrong += expected.rgba[i + 3] != rgba[i + 3] ||
                     (expected.rgba[i + 3] != 0 && std::memcmp(&expected.rgba[i], &rgba[i], 3) != 0);
        EXPECT_EQ(wrong, 0u) << "frame " << k;
        ++k;
    }
    EXPECT_EQ(k, frames);
    EXPECT_EQ(endsAt, 233) << "7 frames at 30 fps";
    WebPAnimDecoderDelete(decoder);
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

// Each loop format decodes to its frames: GIF, MP4 and HAP Q over the background, WebM and ProRes
// with the alpha (the transparent corner stays transparent), within the codec's loss.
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
        {"loop.mp4", "", "codec_name=h264\nprofile=Constrained Baseline\npix_fmt=yuv420p\n", "", false, 6},
        {"hapq.mov", "hapq", "codec_name=hap\nprofile=unknown\npix_fmt=rgb0\n", "", false, 6},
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

// Bars of saturated and grey colours, opaque, premultiplied as the module draws them.
const Rgb kChart[] = {{0xff, 0x3b, 0x5c}, {0x1f, 0xb3, 0xff}, {0x9d, 0x61, 0xff}, {0x00, 0x00, 0x00},
                      {0x40, 0x40, 0x40}, {0x80, 0x80, 0x80}, {0xc0, 0xc0, 0xc0}, {0xff, 0xff, 0xff}};
constexpr uint32_t kBars = uint32_t(std::size(kChart));

Image makeChart(uint32_t w, uint32_t h) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb& c = kChart[std::min(x * kBars / w, kBars - 1)];
            uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    return img;
}

bool holds(const std::vector<uint8_t>& bytes, const std::string& pattern) {
    return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end(),
                       [](uint8_t a, char b) { return a == uint8_t(b); }) != bytes.end();
}

// What a ProRes frame header says of its maker and colours: after "icpf", its size and version,
// the creator, the size, two flag bytes, then primaries, transfer and matrix.
std::string proresHeader(const std::vector<uint8_t>& bytes) {
    const std::string icpf = "icpf";
    const auto at = std::search(bytes.begin(), bytes.end(), icpf.begin(), icpf.end(),
                                [](uint8_t a, char b) { return a == uint8_t(b); });
    if (bytes.end() - at < 21) return "no frame header";
    return "creator=" + std::string(at + 8, at + 12) + "\nprimaries=" + std::to_string(at[18]) +
           "\ntransfer=" + std::to_string(at[19]) + "\nmatrix=" + std::to_string(at[20]) + "\n";
}

// Every YUV format converts with BT.709 at limited range and says so in the bitstream and in the
// container, so that a player that honours the tags shows the colours drawn: ffmpeg decoding to
// RGB with the tagged matrix sees each bar within 2 levels, in HD and below it.
TEST_F(Encoders, YuvLoopsShowTheirColours) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe on PATH";
    const std::string bt709 = "color_range=tv\ncolor_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\n";
    const struct {
        const char* name;
        const char* codec;
        const char* decoder;
        std::vector<std::string> container;  // byte runs the file holds: its colour tags
        const char* bare;                    // the bitstream without its container, as ffmpeg's muxer
        std::string bitstream;               // what the bitstream says of its colours
    } cases[] = {
        // colr: nclx, primaries, transfer, matrix 1 (BT.709), not full range.
        {"loop.mp4", "", "", {std::string("colrnclx\0\1\0\1\0\1\0", 15)}, "h264", bt709},
        // VP9 carries the matrix and the range; the transfer and primaries are the container's.
        {"loop.webm", "", "-c:v libvpx-vp9 ",
         {"\x55\xB1\x81\x01", "\x55\xB9\x81\x01", "\x55\xBA\x81\x01", "\x55\xBB\x81\x01"}, "ivf",
         "color_range=tv\ncolor_space=bt709\ncolor_transfer=unknown\ncolor_primaries=unknown\n"},
        // Marked as Apple's: "appl" in the sample description, "apl0" in the frame header.
        {"loop.mov", "prores", "", {std::string("colrnclc\0\1\0\1\0\1", 14), "appl"}, "",
         "creator=apl0\nprimaries=1\ntransfer=1\nmatrix=1\n"},
    };
    for (const auto& size : {std::pair<uint32_t, uint32_t>{1920, 1080}, {480, 270}})
        for (const auto& c : cases) {
            const uint32_t w = size.first, h = size.second;
            const std::string what = std::string(c.name) + " at " + std::to_string(w) + "x" + std::to_string(h);
            const fs::path file = dir_ / c.name;
            {
                OutputSettings s = outputAt(file, w, h, 1, 30, c.codec);
                std::ostringstream notes;
                std::string error;
                std::unique_ptr<FrameWriter> writer = openWriter(s, notes, error);
                ASSERT_TRUE(writer) << error;
                Image chart = makeChart(w, h);
                ASSERT_TRUE(writer->write(chart, error)) << error;
                ASSERT_TRUE(writer->finish(error)) << error;
            }
            EXPECT_EQ(commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                    "stream=color_range,color_space,color_transfer,color_primaries "
                                    "-of default=noprint_wrappers=1 " + shellQuoted(file)),
                      bt709)
                << what;
            const std::vector<uint8_t> bytes = readFile(file);
            for (const std::string& tag : c.container) EXPECT_TRUE(holds(bytes, tag)) << what << ": container tags";
            const std::string bitstream =
                *c.bare == '\0' ? proresHeader(bytes)
                                : commandOutput("ffmpeg -v error -i " + shellQuoted(file) + " -c:v copy -f " + c.bare +
                                                " - | ffprobe -v error -show_entries "
                                                "stream=color_range,color_space,color_transfer,color_primaries "
                                                "-of default=noprint_wrappers=1 -");
            EXPECT_EQ(bitstream, c.bitstream) << what << ": bitstream tags";
            // ffmpeg's conversion to RGB reads the frame's tags.
            const std::string rgb = commandOutput(std::string("ffmpeg -v error ") + c.decoder + "-i " +
                                                  shellQuoted(file) + " -f rawvideo -pix_fmt rgb24 -");
            ASSERT_EQ(rgb.size(), size_t(w) * h * 3) << what;
            for (uint32_t bar = 0; bar < kBars; ++bar) {
                const uint32_t x = (2 * bar + 1) * w / (2 * kBars), y = h / 2;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * w + x) * 3]);
                const Rgb& want = kChart[bar];
                EXPECT_LE(std::abs(p[0] - want.r), 2) << what << " bar " << bar;
                EXPECT_LE(std::abs(p[1] - want.g), 2) << what << " bar " << bar;
                EXPECT_LE(std::abs(p[2] - want.b), 2) << what << " bar " << bar;
            }
        }
}

#endif

}  // namespace
}  // namespace tmzhost
