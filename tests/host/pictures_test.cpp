// Pictures on the host side: the test pattern, the row orders of textures and files, alpha for
// files with and without it, and frame file names.
#include "host/encode/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tmzhost {
namespace {

TEST(HostImage, PatternMarksItsTopLeftCorner) {
    const Image img = makeTestPattern(64, 48);
    ASSERT_EQ(img.rgba.size(), 64u * 48u * 4u);
    EXPECT_EQ(std::memcmp(img.pixel(0, 0), kCornerColour, 4), 0);
    EXPECT_NE(std::memcmp(img.pixel(63, 0), kCornerColour, 4), 0);
    EXPECT_NE(std::memcmp(img.pixel(0, 47), kCornerColour, 4), 0);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        ASSERT_NE(std::memcmp(&img.rgba[i], kPadColour, 4), 0) << "pad colour must stand out";
        ASSERT_EQ(img.rgba[i + 3], 255);
    }
    const Image tiny = makeTestPattern(1, 1);
    EXPECT_EQ(std::memcmp(tiny.pixel(0, 0), kCornerColour, 4), 0);
}

TEST(HostImage, TextureRowsStartAtTheBottomAndPadTheRest) {
    Image img;
    img.width = 2;
    img.height = 2;
    img.rgba = {1, 1, 1, 1, 2, 2, 2, 2,   // top row
                3, 3, 3, 3, 4, 4, 4, 4};  // bottom row
    const std::vector<uint8_t> tex = textureRows(img, 3, 3);
    ASSERT_EQ(tex.size(), 3u * 3u * 4u);
    auto at = [&](uint32_t x, uint32_t row) { return &tex[(row * 3 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 3);
    EXPECT_EQ(at(1, 0)[0], 4);
    EXPECT_EQ(at(0, 1)[0], 1);
    EXPECT_EQ(at(1, 1)[0], 2);
    for (auto [x, row] : {std::pair<uint32_t, uint32_t>{2, 0}, {2, 1}, {0, 2}, {2, 2}}) {
        EXPECT_EQ(std::memcmp(at(x, row), kPadColour, 4), 0) << x << "," << row;
    }
}

TEST(HostImage, PremultipliedToStraightAlpha) {
    const struct {
        uint8_t in[4], out[4];
    } cases[] = {
        {{100, 50, 0, 200}, {128, 64, 0, 200}},      // 100 x 255 / 200 = 127.5, rounded up
        {{64, 32, 16, 255}, {64, 32, 16, 255}},      // opaque: unchanged
        {{0, 0, 0, 0}, {0, 0, 0, 0}},                //
        {{10, 20, 30, 0}, {0, 0, 0, 0}},             // nothing to see: black
        {{1, 1, 0, 1}, {255, 255, 0, 1}},            //
        {{255, 90, 0, 128}, {255, 179, 0, 128}},     // colour above alpha clamps
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px(c.in, c.in + 4);
        unpremultiply(px);
        EXPECT_EQ(px, std::vector<uint8_t>(c.out, c.out + 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
    // Straight -> premultiplied -> straight comes back within rounding where alpha allows it.
    for (int a = 32; a < 256; a += 37) {
        for (int v = 0; v < 256; v += 15) {
            std::vector<uint8_t> px = {uint8_t((v * a + 127) / 255), 0, 0, uint8_t(a)};
            unpremultiply(px);
            EXPECT_NEAR(px[0], v, 255.0 / a) << v << " at alpha " << a;
        }
    }
}

TEST(HostImage, CompositeOverAnOpaqueColour) {
    const Rgb bg{32, 32, 40};
    const struct {
        uint8_t in[4], out[4];
    } cases[] = {
        {{0, 0, 0, 0}, {32, 32, 40, 255}},           // transparent: the background
        {{255, 255, 255, 255}, {255, 255, 255, 255}},  // opaque: the picture
        {{100, 0, 0, 128}, {116, 16, 20, 255}},      // half: picture + background x 127 / 255
        {{250, 0, 0, 10}, {255, 31, 38, 255}},       // colour above alpha clamps
        {{20, 0, 0, 0}, {52, 32, 40, 255}},          // light without cover adds to it
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px(c.in, c.in + 4);
        compositeOver(px, bg);
        EXPECT_EQ(px, std::vector<uint8_t>(c.out, c.out + 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
}

TEST(HostImage, FrameFileNames) {
    EXPECT_EQ(frameFileName("frame", 0, 1), "frame-0000.png");
    EXPECT_EQ(frameFileName("frame", 9999, 10000), "frame-9999.png");
    EXPECT_EQ(frameFileName("x", 7, 10001), "x-00007.png");
}

}  // namespace
}  // namespace tmzhost
