// The host's own writers (GIF, PNG) as the tool runs them: the GIF palette's nearest colours,
// the sample of the loop its palette comes from, write failures that name the file and the
// system's reason, and the closing line's size.
#include "host/cli/tool.h"
#include "tests/host/tool_run.h"
#include "host/encode/writer_gif.h"
#include "host/session/frame_session.h"
#include "host/support/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace tmzhost {
namespace {

namespace fs = std::filesystem;

using tmztest::tool;
using tmztest::ToolRun;

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0) lines.push_back(line);
    return lines;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmztest::testFolder("tmz-writers");
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The nearest colour by a search over every entry: the lowest index among equals.
uint8_t slowNearest(const std::vector<std::array<uint8_t, 3>>& palette, uint8_t r, uint8_t g, uint8_t b) {
    int best = 1 << 30;
    uint8_t index = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i][0] - r, dg = palette[i][1] - g, db = palette[i][2] - b;
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            index = uint8_t(i);
        }
    }
    return index;
}

// Full palettes, small ones and ones with repeated greens and colours; more colours than the
// remap's cache has slots, so that colours share slots.
TEST(GifPalette, EveryPixelGetsTheNearestColour) {
    uint32_t seed = 2024;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const size_t size : {256, 17, 1, 64}) {
        std::vector<std::array<uint8_t, 3>> palette(size);
        for (size_t i = 0; i < size; ++i)
            palette[i] = size == 64 ? std::array<uint8_t, 3>{uint8_t(i / 2 * 8), uint8_t(i / 4 * 16), 7}
                                    : std::array<uint8_t, 3>{random(), random(), random()};
        GifPalette gif(reinterpret_cast<const uint8_t(*)[3]>(palette.data()), palette.size());
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 40000; ++i) {
            // Runs of one colour as well as noise: the remap reuses the colour of the pixel before.
            const uint8_t c[3] = {random(), random(), random()};
            for (int n = i % 3 == 0 ? 3 : 1; n > 0; --n) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
        }
        for (const auto& p : palette) rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
        std::vector<uint8_t> indices;
        gif.remap(rgba, indices);
        ASSERT_EQ(indices.size(), rgba.size() / 4);
        size_t wrong = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            const uint8_t expected = slowNearest(palette, rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
            wrong += indices[i] != expected;
            if (wrong == 1 && indices[i] != expected)
                ADD_FAILURE() << "palette of " << size << ": pixel " << i << " got " << int(indices[i]) << ", nearest "
                              << int(expected);
        }
        EXPECT_EQ(wrong, 0u) << "palette of " << size;
    }
}

// A sample is that many distinct frames of the loop, ascending from frame 0, and it meets each
// motion at as many phases as it has frames: a loop holds whole periods, and frames spaced
// evenly would meet a period of half the loop at half as many phases.
TEST(SampleOfLoop, MeetsEveryPeriodAtDifferentPhases) {
    const struct {
        uint32_t size, frames;
    } cases[] = {{8, 120}, {12, 120}, {8, 9}, {12, 13}, {8, 1000}, {8, 8}, {8, 3}, {1, 5}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> sample = sampleOfLoop(c.size, c.frames);
        const uint32_t count = std::min(c.size, c.frames);
        ASSERT_EQ(sample.size(), count) << c.size << " of " << c.frames;
        EXPECT_EQ(sample.front(), 0u);
        for (size_t i = 1; i < sample.size(); ++i) EXPECT_LT(sample[i - 1], sample[i]) << c.size << " of " << c.frames;
        EXPECT_LT(sample.back(), c.frames);
        for (uint32_t periods = 2; periods <= 4; ++periods) {
            if (c.frames % periods != 0 || c.frames / periods < 4 * count) continue;
            std::set<uint32_t> phases;
            for (uint32_t k : sample) phases.insert(k % (c.frames / periods));
            EXPECT_EQ(phases.size(), count) << c.size << " of " << c.frames << ", " << periods << " periods";
        }
    }
}

// The palette comes from a few frames spread over the loop, drawn first on an instance of their
// own; then every frame, from time 0 on a new instance. A loop no longer than the sample is
// drawn twice whole.
TEST_F(Writers, GifPaletteComesFromASampleOfTheLoop) {
    const struct {
        int frames;
        std::vector<double> times;  // each pass: the ready wait's draw at 0, then its frames
    } cases[] = {
        {3, {0, 0, 0.1, 0.2, 0, 0, 0.1, 0.2}},
        {20, {0, 0, 0.1, 0.3, 0.4, 0.6, 0.9, 1.1, 1.2, 1.4, 1.5, 1.7, 1.8,
              0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9}},
    };
    for (const auto& c : cases) {
        const ToolRun r = tool({"render", FAKE_SOURCE, "--out", (dir_ / "loop.gif").u8string(), "--width", "8",
                                "--height", "8", "--frames", std::to_string(c.frames), "--fps", "10", "--set",
                                "Picture=wait 0"});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        std::vector<double> times;
        for (const std::string& line : linesStartingWith(r.err, "fake: time "))
            times.push_back(std::strtod(line.c_str() + 11, nullptr));
        ASSERT_EQ(times.size(), c.times.size()) << r.err;
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-9) << c.frames << " frames, draw " << i;
    }
}

// A file that cannot be written names itself and the system's reason, and the export leaves
// nothing of its own: here the temporary name beside the output is taken by a folder.
TEST_F(Writers, WriteFailuresSayWhy) {
#ifdef _WIN32
    const std::string reason = std::generic_category().message(EACCES);
#else
    const std::string reason = std::generic_category().message(EISDIR);
#endif
    const std::string pid = std::to_string(processId());
    const struct {
        const char* out;
        const char* frames;
        std::string blocked;  // the file that cannot be written, under dir_
    } cases[] = {
        {"loop.gif", "3", "loop.gif"},
        {"still.png", "1", "still.png"},
        {"frames", "3", "frames/frame-0001.png"},  // after one frame was written
    };
    for (const auto& c : cases) {
        const fs::path blocker = dir_ / (c.blocked + "." + pid + ".part");
        fs::create_directories(blocker);
        const std::string blocked = (dir_ / c.out).u8string() + (c.blocked == c.out ? "" : "/frame-0001.png");
        const ToolRun r = tool({"render", FAKE_SOURCE, "--out", (dir_ / c.out).u8string(), "--width", "8", "--height",
                                "8", "--frames", c.frames});
        EXPECT_EQ(r.status, kExitFailure) << c.out;
        EXPECT_EQ(linesStartingWith(r.err, "error:"),
                  std::vector<std::string>{"error: cannot write '" + blocked + "': " + reason})
            << r.err;
        fs::remove_all(blocker);
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (!fs::is_directory(e.path())) left.push_back(e.path().u8string());
        EXPECT_TRUE(left.empty()) << c.out << " left " << left.front();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// The closing line gives the size of the file's frames: an encoder that pads gives its size, as
// its note does.
TEST_F(Writers, ClosingLineGivesTheFilesSize) {
    const struct {
        const char* out;
        const char* line;
    } cases[] = {
        {"loop.gif", "rendered 2 frames of 66x38 into "},
        {"odd.mov", "rendered 2 frames of 68x40 (66x38 padded) into "},  // HAP: sides of multiples of 4
    };
    for (const auto& c : cases) {
        const fs::path file = dir_ / c.out;
        const ToolRun r = tool({"render", FAKE_SOURCE, "--out", file.u8string(), "--width", "66", "--height", "38",
                                "--frames", "2"});
        if (r.status != kExitOk && r.err.find("ffmpeg") != std::string::npos) {
            std::printf("note: %s needs ffmpeg with HAP; not tried\n", c.out);
            continue;
        }
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.out.find(c.line + file.u8string() + "\n"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace tmzhost
