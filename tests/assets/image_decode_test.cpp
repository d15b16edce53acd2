// Decoding without GL: sizes, pixels, GIF frames and delays, failures, and the decoder guards.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/image_codec.h"
#include "tests/assets/image_files.h"

namespace {

using tmz::Image;
using tmztest::gifRect;
using tmztest::makeGif;
using tmztest::Rgb;

const std::vector<Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

std::shared_ptr<Image> decode(const std::vector<uint8_t>& bytes, uint64_t maxBytes = tmz::kImageFrameBudget,
                              uint64_t decodeBudget = tmz::kImageDecodeBudget) {
    return tmz::decodeImage(bytes.data(), bytes.size(), "memory", tmz::kImageMaxSide, maxBytes, decodeBudget);
}

std::vector<uint8_t> pixelAt(const Image& image, size_t frame, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    return {image.frames[frame].begin() + static_cast<long>(at), image.frames[frame].begin() + static_cast<long>(at + 4)};
}

const std::vector<uint8_t> kRed = {255, 0, 0, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

std::string samplePath(const char* name) { return std::string(TMZ_SAMPLE_IMAGE_DIR) + "/" + name; }

TEST(ImageDecode, ReducesByWholeFactorToMaxSide) {
    struct Case {
        int width, height, wantWidth, wantHeight;
    };
    // A side thinner than the factor keeps one pixel.
    for (const Case& c : {Case{4096, 1000, 2048, 500}, Case{2049, 10, 1024, 5}, Case{2048, 2048, 2048, 2048},
                          Case{6147, 3, 1536, 1}, Case{4100, 1, 1366, 1}, Case{1, 65535, 1, 2047}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int k = tmz::reductionFactor(c.width, c.height, tmz::kImageMaxSide);
        EXPECT_EQ(tmz::reducedSide(c.width, k), c.wantWidth);
        EXPECT_EQ(tmz::reducedSide(c.height, k), c.wantHeight);
    }
    // Through a real decode, both paths.
    auto still = decode(tmztest::makeTga(4096, 1000, std::vector<uint8_t>(4096u * 1000u * 4u, 200)));
    ASSERT_TRUE(still->ok) << still->error;
    EXPECT_EQ(still->width, 2048);
    EXPECT_EQ(still->height, 500);
    ASSERT_EQ(still->frames.size(), 1u);
    EXPECT_EQ(still->frames[0].size(), 2048u * 500u * 4u);
    EXPECT_EQ(still->delaysMs, std::vector<int32_t>{0});

    auto animated = decode(makeGif(2049, 10, kPalette, {gifRect(0, 0, 2049, 10, 1), gifRect(0, 0, 1, 1, 2)}));
    ASSERT_TRUE(animated->ok) << animated->error;
    EXPECT_EQ(animated->width, 1024);
    EXPECT_EQ(animated->height, 5);
    EXPECT_EQ(animated->frames.size(), 2u);
}

TEST(ImageDecode, DownscaleAveragesBlocksAndDropsTheRemainder) {
    // 5 x 3 source, k = 2: one output row; column 4 and row 2 are ignored.
    std::vector<uint8_t> src(5 * 3 * 4, 0);
    auto set = [&](int x, int y, std::vector<uint8_t> v) { std::copy(v.begin(), v.end(), src.begin() + (y * 5 + x) * 4); };
    set(0, 0, {10, 0, 255, 1});
    set(1, 0, {11, 0, 255, 1});
    set(0, 1, {10, 3, 255, 1});
    set(1, 1, {10, 0, 254, 0});
    set(4, 0, {255, 255, 255, 255});
    set(0, 2, {255, 255, 255, 255});
    EXPECT_EQ(tmz::downscaleBox(src, 5, 3, 2), (std::vector<uint8_t>{10, 0, 254, 0, 0, 0, 0, 0}));

    // k = 3 (no shift): sum 9·100 + 8 = 908 → 100.
    std::vector<uint8_t> nine(3 * 3 * 4, 100);
    nine[0] = 108;
    EXPECT_EQ(tmz::downscaleBox(nine, 3, 3, 3), (std::vector<uint8_t>{100, 100, 100, 100}));
    EXPECT_EQ(tmz::downscaleBox(nine, 3, 3, 1), nine);

    // A side shorter than k is averaged whole: 2 x 7 by 3 is 1 x 2 from blocks of 2 x 3 (row 6
    // dropped), and 7 x 2 by 3 is 2 x 1 from blocks of 3 x 2.
    std::vector<uint8_t> tall(2 * 7 * 4);
    for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<uint8_t>(i / 4 * 10);
    EXPECT_EQ(tmz::downscaleBox(tall, 2, 7, 3), (std::vector<uint8_t>{25, 25, 25, 25, 85, 85, 85, 85}));
    std::vector<uint8_t> wide(7 * 2 * 4);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i / 4 % 7 * 10 + i / 28 * 70);
    EXPECT_EQ(tmz::downscaleBox(wide, 7, 2, 3), (std::vector<uint8_t>{45, 45, 45, 45, 75, 75, 75, 75}));
}

TEST(ImageDecode, ThinPicturesKeepAPixelAcross) {
    // Pictures whose short side is below the factor were reduced to nothing.
    const std::vector<uint8_t> colour = {200, 100, 50, 255};
    const auto flat = [&](size_t pixels) {
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < pixels; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
        return rgba;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int wantWidth, wantHeight;
    };
    const std::vector<Case> cases = {
        {"4100 x 1 PNG", tmztest::makePng(4100, 1, flat(4100)), 1366, 1},
        {"1 x 65535 PNG", tmztest::makePng(1, 65535, flat(65535)), 1, 2047},
        {"65535 x 1 GIF", makeGif(65535, 1, {{200, 100, 50}}, {gifRect(0, 0, 65535, 1, 0)}), 2047, 1},
        {"3 x 6147 GIF", makeGif(3, 6147, {{200, 100, 50}}, {gifRect(0, 0, 3, 6147, 0)}), 1, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode(c.file);
        ASSERT_TRUE(image->ok) << image->error;
        EXPECT_EQ(image->width, c.wantWidth);
        EXPECT_EQ(image->height, c.wantHeight);
        ASSERT_EQ(image->frames.size(), 1u);
        EXPECT_EQ(image->frames[0], flat(size_t(c.wantWidth) * size_t(c.wantHeight)));
    }
}

TEST(ImageDecode, PremultipliesWithRounding) {
    std::vector<uint8_t> px = {200, 100, 0, 128, 255, 255, 255, 0, 7, 8, 9, 255, 255, 1, 128, 1};
    tmz::premultiplyAlpha(px);
    EXPECT_EQ(px, (std::vector<uint8_t>{100, 50, 0, 128, 0, 0, 0, 0, 7, 8, 9, 255, 1, 0, 1, 1}));
}

TEST(ImageDecode, StoresPremultipliedTopRowFirst) {
    std::vector<uint8_t> rgba = {200, 100, 0, 128, 1, 2, 3, 255};  // top row, then bottom row
    auto image = decode(tmztest::makeTga(1, 2, rgba));
    ASSERT_TRUE(image->ok) << image->error;
    EXPECT_EQ(image->frames[0], (std::vector<uint8_t>{100, 50, 0, 128, 1, 2, 3, 255}));
}

TEST(ImageDecode, GifDelaysHaveAFloorAndADefault) {
    struct Case {
        int delayCs;
        bool control;
        int32_t wantMs;
    };
    for (const Case& c : {Case{0, true, 20}, Case{1, true, 20}, Case{3, true, 30}, Case{300, true, 3000},
                          Case{0, false, 20}}) {
        SCOPED_TRACE(c.delayCs);
        auto a = gifRect(0, 0, 2, 2, 1, c.delayCs);
        auto b = gifRect(0, 0, 2, 2, 2, c.delayCs);
        a.control = b.control = c.control;
        auto image = decode(makeGif(2, 2, kPalette, {a, b}));
        ASSERT_TRUE(image->ok) << image->error;
        EXPECT_EQ(image->delaysMs, (std::vector<int32_t>{c.wantMs, c.wantMs}));
    }
    const int32_t delays[] = {0, 10, 50};
    EXPECT_EQ(tmz::frameDelayMs(delays, 3, 0), 20);
    EXPECT_EQ(tmz::frameDelayMs(delays, 3, 1), 20);
    EXPECT_EQ(tmz::frameDelayMs(delays, 3, 2), 50);
    EXPECT_EQ(tmz::frameDelayMs(nullptr, 0, 0), 100);
}

TEST(ImageDecode, AnimationsKnowWhereEachFrameChanged) {
    // Red, a green patch, the same again, a blue pixel in the corner; frame 0 against the last.
    auto image = decode(makeGif(16, 16, kPalette,
                                {gifRect(0, 0, 16, 16, 1, 10), gifRect(2, 3, 4, 5, 2, 10), gifRect(2, 3, 4, 5, 2, 10),
                                 gifRect(15, 15, 1, 1, 3, 10)}));
    ASSERT_TRUE(image->ok) << image->error;
    const std::vector<std::array<int32_t, 4>> want = {{2, 3, 16, 16}, {2, 3, 6, 8}, {0, 0, 0, 0}, {15, 15, 16, 16}};
    ASSERT_EQ(image->changes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const tmz::PixelRect& r = image->changes[i];
        EXPECT_EQ((std::array<int32_t, 4>{r.x0, r.y0, r.x1, r.y1}), want[i]) << "frame " << i;
    }
    // Pixels that differ only in alpha or in one channel count; a still picture has no list.
    std::vector<uint8_t> a(5 * 3 * 4, 9), b = a;
    b[(1 * 5 + 4) * 4 + 3] = 8;
    b[(2 * 5 + 1) * 4 + 0] = 8;
    const tmz::PixelRect r = tmz::changedRect(a.data(), b.data(), 5, 3);
    EXPECT_EQ((std::array<int32_t, 4>{r.x0, r.y0, r.x1, r.y1}), (std::array<int32_t, 4>{1, 1, 5, 3}));
    EXPECT_TRUE(tmz::changedRect(a.data(), a.data(), 5, 3).empty());
    EXPECT_TRUE(decode(tmztest::makeTga(2, 2, std::vector<uint8_t>(16, 1)))->changes.empty());
}

TEST(ImageDecode, FrameCapKeepsTheFirstFrames) {
    // 300 frames on a 1000 x 1000 canvas: 4 MB a frame, 192 MiB keep the first 50.
    std::vector<tmztest::GifFrame> frames;
    for (int i = 0; i < 300; ++i) frames.push_back(gifRect(i % 1000, 0, 1, 1, static_cast<uint8_t>(1 + i % 3), 4));
    const std::vector<uint8_t> file = makeGif(1000, 1000, kPalette, frames);
    auto image = decode(file);
    ASSERT_TRUE(image->ok) << image->error;
    EXPECT_EQ(image->frames.size(), 50u);
    EXPECT_EQ(image->delaysMs.size(), 50u);
    EXPECT_EQ(pixelAt(*image, 49, 49, 0), kGreen);  // frame 49 drew index 2 at x 49

    // A budget below one frame still keeps one.
    auto one = decode(file, 1000);
    ASSERT_TRUE(one->ok);
    EXPECT_EQ(one->frames.size(), 1u);
}

TEST(ImageDecode, TinyFramesCountTheirKeepingCost) {
    // 1 x 1 frames are 4 pixel bytes but cost a vector each: a budget of ten frames' keeping
    // cost keeps ten, not a budget's worth of pixels (which would be 640 here).
    std::vector<tmztest::GifFrame> frames;
    for (int i = 0; i < 40; ++i) frames.push_back(gifRect(0, 0, 1, 1, static_cast<uint8_t>(1 + i % 3), 4));
    auto image = decode(makeGif(1, 1, kPalette, frames), 10 * tmz::kFrameOverheadBytes);
    ASSERT_TRUE(image->ok) << image->error;
    EXPECT_EQ(image->frames.size(), 10u);
}

TEST(ImageDecode, RestoreToPreviousDisposal) {
    // Three whole frames, each "restore to previous" (as ImageMagick writes
    // `-dispose previous xc:red xc:green xc:blue`).
    auto whole = decode(makeGif(16, 16, kPalette,
                                {gifRect(0, 0, 16, 16, 1, 10, 3), gifRect(0, 0, 16, 16, 2, 10, 3),
                                 gifRect(0, 0, 16, 16, 3, 10, 3)}));
    ASSERT_TRUE(whole->ok) << whole->error;
    ASSERT_EQ(whole->frames.size(), 3u);
    EXPECT_EQ(pixelAt(*whole, 0, 5, 5), kRed);
    EXPECT_EQ(pixelAt(*whole, 1, 5, 5), kGreen);
    EXPECT_EQ(pixelAt(*whole, 2, 15, 15), kBlue);

    // A patch drawn with "restore to previous" is undone before the next frame.
    auto patched = decode(makeGif(16, 16, kPalette,
                                  {gifRect(0, 0, 16, 16, 1, 10, 1), gifRect(0, 0, 8, 8, 2, 10, 3),
                                   gifRect(12, 12, 4, 4, 3, 10, 3), gifRect(4, 4, 4, 4, 4, 10, 1)}));
    ASSERT_TRUE(patched->ok) << patched->error;
    ASSERT_EQ(patched->frames.size(), 4u);
    EXPECT_EQ(pixelAt(*patched, 1, 0, 0), kGreen);
    EXPECT_EQ(pixelAt(*patched, 1, 8, 8), kRed);
    EXPECT_EQ(pixelAt(*patched, 2, 0, 0), kRed);
    EXPECT_EQ(pixelAt(*patched, 2, 13, 13), kBlue);
    EXPECT_EQ(pixelAt(*patched, 3, 13, 13), kRed);
    EXPECT_EQ(pixelAt(*patched, 3, 0, 0), kRed);
    EXPECT_EQ(pixelAt(*patched, 3, 5, 5), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(ImageDecode, GifsThatBrowsersShow) {
    // Frames reaching past the logical screen are clipped to it; LZW data without a leading
    // clear code starts as after one. Both were refused.
    auto patch = [](int x, int y, int width, int height, std::vector<uint8_t> indices) {
        tmztest::GifFrame f = gifRect(x, y, width, height, 0, 10);
        f.indices = std::move(indices);
        return f;
    };
    auto noClear = gifRect(0, 0, 4, 4, 3, 10);
    noClear.leadingClear = false;
    struct Pixel {
        size_t frame;
        int x, y;
        std::vector<uint8_t> rgba;
    };
    struct Case {
        const char* name;
        std::vector<tmztest::GifFrame> frames;
        std::vector<Pixel> want;
    };
    const std::vector<Case> cases = {
        // Columns 2..4, rows 1..2 on a 4 x 4 screen: column 4 is dropped, rows do not wrap.
        {"past the right edge",
         {gifRect(0, 0, 4, 4, 4, 10), patch(2, 1, 3, 2, {1, 2, 3, 2, 3, 1})},
         {{1, 2, 1, kRed}, {1, 3, 1, kGreen}, {1, 2, 2, kGreen}, {1, 3, 2, kBlue}, {1, 0, 2, {255, 255, 255, 255}},
          {1, 0, 3, {255, 255, 255, 255}}}},
        {"past the bottom right corner",
         {gifRect(0, 0, 4, 4, 4, 10), patch(3, 3, 2, 2, {1, 2, 3, 3})},
         {{1, 3, 3, kRed}, {1, 2, 3, {255, 255, 255, 255}}, {1, 0, 0, {255, 255, 255, 255}}}},
        {"wholly outside, then on screen",
         {gifRect(0, 0, 4, 4, 4, 10), gifRect(60000, 60000, 3, 3, 1, 10), gifRect(1, 1, 1, 1, 2, 10)},
         {{1, 0, 0, {255, 255, 255, 255}}, {1, 3, 3, {255, 255, 255, 255}}, {2, 1, 1, kGreen}}},
        {"no leading clear code", {noClear, gifRect(0, 0, 1, 1, 1, 10)}, {{0, 3, 3, kBlue}, {1, 0, 0, kRed},
                                                                          {1, 1, 0, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode(makeGif(4, 4, kPalette, c.frames));
        EXPECT_TRUE(image->ok) << image->error;
        EXPECT_EQ(image->frames.size(), c.frames.size());
        if (image->frames.size() != c.frames.size()) continue;
        for (const Pixel& p : c.want) {
            EXPECT_EQ(pixelAt(*image, p.frame, p.x, p.y), p.rgba) << "frame " << p.frame << " at " << p.x << "," << p.y;
        }
    }
}

TEST(ImageDecode, Failures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        // Six bytes are not "longer than 6": the still path answers with the decoder's text.
        {"six-byte GIF8", {'G', 'I', 'F', '8', '9', 'a'}, "unknown code"},
        {"WebP", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, "unknown image type"},
        {"GIF without frames", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B}, "bad gif"},
        {"GIF with an empty canvas", makeGif(0, 0, kPalette, {gifRect(0, 0, 0, 0, 1)}), "bad gif"},
        {"GIF with a broken first frame", {'G', 'I', 'F', '8', '7', 'a', 2, 0, 2, 0, 0, 0, 0, 0x2C}, "bad gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode(c.bytes);
        EXPECT_FALSE(image->ok);
        EXPECT_EQ(image->error, c.error);
        EXPECT_TRUE(image->frames.empty());
        EXPECT_EQ(image->path, "memory");
    }
    auto webp = tmz::loadImage(samplePath("sample.webp"), tmz::kImageMaxSide, tmz::kImageFrameBudget);
    EXPECT_EQ(webp->error, "unknown image type");

    const std::string empty = tmztest::writeFile(::testing::TempDir() + "tmz_empty_image", {});
    for (const std::string& path : {::testing::TempDir() + "tmz_no_such_image.png", empty}) {
        auto image = tmz::loadImage(path, tmz::kImageMaxSide, tmz::kImageFrameBudget);
        EXPECT_FALSE(image->ok);
        EXPECT_EQ(image->error, "cannot read file");
        EXPECT_EQ(image->path, path);
    }
}

TEST(ImageDecode, SamplePicturesAgreeAcrossFormats) {
    // One picture shipped by Debian's libsdl2-image-tests in five formats.
    auto reference = tmz::loadImage(samplePath("sample.png"), tmz::kImageMaxSide, tmz::kImageFrameBudget);
    ASSERT_TRUE(reference->ok) << reference->error;
    ASSERT_EQ(reference->width, 23);
    ASSERT_EQ(reference->height, 42);
    struct Case {
        const char* name;
        double meanDiff;  // lossy and palette formats differ a little
    };
    for (const Case& c : {Case{"sample.bmp", 0.0}, Case{"sample.tga", 0.0}, Case{"sample.jpg", 2.0},
                          Case{"palette.gif", 16.0}}) {
        SCOPED_TRACE(c.name);
        auto image = tmz::loadImage(samplePath(c.name), tmz::kImageMaxSide, tmz::kImageFrameBudget);
        ASSERT_TRUE(image->ok) << image->error;
        ASSERT_EQ(image->width, reference->width);
        ASSERT_EQ(image->height, reference->height);
        ASSERT_EQ(image->frames.size(), 1u);
        double sum = 0;
        for (size_t i = 0; i < image->frames[0].size(); ++i) {
            sum += std::abs(int(image->frames[0][i]) - int(reference->frames[0][i]));
        }
        EXPECT_LE(sum / static_cast<double>(image->frames[0].size()), c.meanDiff);
    }
    // The GIF's palette picture matches the same palette as BMP exactly.
    auto gif = tmz::loadImage(samplePath("palette.gif"), tmz::kImageMaxSide, tmz::kImageFrameBudget);
    auto bmp = tmz::loadImage(samplePath("palette.bmp"), tmz::kImageMaxSide, tmz::kImageFrameBudget);
    ASSERT_TRUE(gif->ok && bmp->ok);
    EXPECT_EQ(gif->frames[0], bmp->frames[0]);
    EXPECT_EQ(gif->delaysMs, std::vector<int32_t>{20});  // one frame, no delay given
}

TEST(ImageDecode, JpegHuffmanTableWithTooManyCodesIsRefused) {
    // A DHT segment declaring 510 codes for 256 symbol slots; unguarded, building the table
    // writes past its arrays.
    const int codes = 510;
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC4};
    tmztest::putLe16(jpeg, 0);
    jpeg[4] = static_cast<uint8_t>((2 + 17 + codes) >> 8);
    jpeg[5] = static_cast<uint8_t>((2 + 17 + codes) & 0xFF);
    jpeg.push_back(0x00);  // DC table 0
    jpeg.push_back(255);
    jpeg.push_back(255);
    jpeg.insert(jpeg.end(), 14, 0);
    jpeg.insert(jpeg.end(), codes, 7);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    auto image = decode(jpeg);
    EXPECT_FALSE(image->ok);
    EXPECT_EQ(image->error, "bad DHT header");
}

// A grey 16 x 8 baseline JPEG of two blocks, each with a DC difference of +32767 and no AC
// coefficient. Tables 0 are defined; the scan uses the Huffman tables `scanTables` names.
std::vector<uint8_t> twoBlockJpeg(uint8_t scanTables, bool sixteenBitQuantiser) {
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    const auto segment = [&jpeg](uint8_t marker, const std::vector<uint8_t>& body) {
        const size_t n = body.size() + 2;
        jpeg.insert(jpeg.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        jpeg.insert(jpeg.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> dqt;
    if (sixteenBitQuantiser) {
        dqt = {0x10, 0xFF, 0xFF};  // entry 0 = 65535
        for (int i = 1; i < 64; ++i) dqt.insert(dqt.end(), {0x00, 0x01});
    } else {
        dqt = {0x00, 0x01};
        dqt.insert(dqt.end(), 63, 1);
    }
    segment(0xDB, dqt);
    segment(0xC0, {8, 0, 8, 0, 16, 1, 1, 0x11, 0});
    std::vector<uint8_t> counts(16, 0);
    counts[0] = 1;  // one code of one bit: "0"
    std::vector<uint8_t> dc = {0x00};
    dc.insert(dc.end(), counts.begin(), counts.end());
    dc.push_back(15);  // a difference of 15 bits follows
    segment(0xC4, dc);
    std::vector<uint8_t> ac = {0x10};
    ac.insert(ac.end(), counts.begin(), counts.end());
    ac.push_back(0);  // end of block
    segment(0xC4, ac);
    segment(0xDA, {1, 1, scanTables, 0, 63, 0});
    std::string bits;
    for (int block = 0; block < 2; ++block) bits += "0" + std::string(15, '1') + "0";
    while (bits.size() % 8 != 0) bits += '1';
    for (size_t i = 0; i < bits.size(); i += 8) {
        const auto byte = static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2));
        jpeg.push_back(byte);
        if (byte == 0xFF) jpeg.push_back(0x00);
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

TEST(ImageDecode, JpegDcOverflowIsRefused) {
    // The running DC sum times the quantiser no longer fits its short (with 65535, not even an
    // int: undefined unguarded).
    for (bool sixteenBit : {true, false}) {
        auto image = decode(twoBlockJpeg(0x00, sixteenBit));
        EXPECT_FALSE(image->ok);
        EXPECT_EQ(image->error, "bad delta");
    }
}

TEST(ImageDecode, JpegScanWithUndefinedTablesDecodesNothing) {
    // Tables 1 were never defined: unguarded, the decoder read them from leftover memory.
    for (int run = 0; run < 3; ++run) {
        auto image = decode(twoBlockJpeg(0x11, false));
        EXPECT_FALSE(image->ok);
        EXPECT_FALSE(image->error.empty());
    }
}

TEST(ImageDecode, EmptyPngChunkBeforeAnyDataIsHarmless) {
    // Found by fuzzing: a zero-length IDAT first asks the reader to copy 0 bytes into a buffer
    // that does not exist yet (undefined behaviour in the unpatched decoder).
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        png.insert(png.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        png.insert(png.end(), 4, 0);  // the decoder does not check CRCs
    };
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    chunk("IDAT", {});
    chunk("IEND", {});
    auto image = decode(png);
    EXPECT_FALSE(image->ok);
    EXPECT_FALSE(image->error.empty());
}

TEST(ImageDecode, TinyOversizedHeadersFailWithinTheBudget) {
    // 18 bytes of TGA header for 65535 x 65535: refused before any pixel is allocated.
    auto tga = decode(tmztest::makeTga(65535, 65535, {}));
    EXPECT_FALSE(tga->ok);
    EXPECT_EQ(tga->error, "image too large");

    // PNG's own header check stops at 1 GiB already; it reads the same.
    auto png = decode(tmztest::makePngHeader(60000, 60000));
    EXPECT_FALSE(png->ok);
    EXPECT_EQ(png->error, "image too large");

    // An animated canvas the budget cannot hold is a GIF without frames.
    auto gif = decode(makeGif(65535, 65535, kPalette, {gifRect(0, 0, 1, 1, 1)}));
    EXPECT_FALSE(gif->ok);
    EXPECT_EQ(gif->error, "bad gif");
    EXPECT_LT(tmz::codec::lastDecodePeak(), 1u << 20);

    // Under a small budget the decoder's own allocations stop at it.
    const uint64_t budget = 64u << 20;
    auto within = decode(tmztest::makePngHeader(4000, 4000), tmz::kImageFrameBudget, budget);
    EXPECT_FALSE(within->ok);
    EXPECT_LE(tmz::codec::lastDecodePeak(), budget);
    auto tooBig = decode(tmztest::makeTga(4100, 4100, {}), tmz::kImageFrameBudget, budget);
    EXPECT_EQ(tooBig->error, "image too large");
}

TEST(ImageDecode, FilesShorterThanTheirPixelsAreRefused) {
    // Headers of a few bytes declaring up to 900 MB decoded to that much black within the budget.
    // Raw data must all be there; RLE packets cover at most 128 pixels for at least 2 bytes.
    const auto cut = [](std::vector<uint8_t> bytes, size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    const auto rleTga = [](int width, int height, int packets) {
        std::vector<uint8_t> tga = tmztest::makeTga(width, height, {});
        tga[2] = 10;
        for (int i = 0; i < packets; ++i) tga.insert(tga.end(), {0xFF, 1, 2, 3, 255});  // 128 alike
        return tga;
    };
    const std::vector<uint8_t> rgba(3 * 2 * 4, 200);
    const std::vector<uint8_t> rleRows(2 * 3 * 2, 0);  // row lengths, which the decoder skips
    std::vector<uint8_t> rlePsd = rleRows;
    for (int channel = 0; channel < 3; ++channel) rlePsd.insert(rlePsd.end(), {0xF9, 90});  // 8 alike
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;  // empty: decodes
    };
    const std::vector<Case> cases = {
        {"TGA header only", tmztest::makeTga(16000, 14000, {}), "truncated file"},
        {"TGA a byte short", cut(tmztest::makeTga(3, 2, rgba), 1), "truncated file"},
        {"TGA whole", tmztest::makeTga(3, 2, rgba), ""},
        {"RLE TGA of a few packets", rleTga(16000, 14000, 4), "truncated file"},
        {"RLE TGA of full packets", rleTga(16, 16, 2), ""},
        {"RLE TGA a packet short", rleTga(16, 16, 1), "truncated file"},
        {"BMP header only", tmztest::makeBmp(16000, 14000, 0), "truncated file"},
        {"BMP whole", tmztest::makeBmp(5, 3, tmztest::bmpDataBytes(5, 3)), ""},
        {"BMP without the last padding", tmztest::makeBmp(5, 3, tmztest::bmpDataBytes(5, 3) - 1), ""},
        {"BMP a byte short", tmztest::makeBmp(5, 3, tmztest::bmpDataBytes(5, 3) - 2), "truncated file"},
        {"PSD header only", tmztest::makePsd(16000, 14000, 3, false, {}), "truncated file"},
        {"RLE PSD header only", tmztest::makePsd(16000, 14000, 3, true, {}), "truncated file"},
        {"PSD without channels", tmztest::makePsd(16000, 14000, 0, false, {}), "wrong channel count"},
        {"PSD whole", tmztest::makePsd(4, 2, 3, false, std::vector<uint8_t>(24, 90)), ""},
        {"PSD a byte short", tmztest::makePsd(4, 2, 3, false, std::vector<uint8_t>(23, 90)), "truncated file"},
        {"RLE PSD whole", tmztest::makePsd(4, 2, 3, true, rlePsd), ""},
        {"RLE PSD a packet short", tmztest::makePsd(4, 2, 3, true, cut(rlePsd, 2)), "truncated file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode(c.file);
        EXPECT_EQ(image->error, c.error);
        EXPECT_EQ(image->ok, std::string(c.error).empty());
        if (!image->ok) {
            EXPECT_LT(tmz::codec::lastDecodePeak(), 64u << 10);  // refused before the pixels
        }
    }
}

TEST(ImageDecode, DecoderAllocationsStopAtTheBudget) {
    // A 24-bit TGA holds 3 bytes a pixel and then converts to 4: 7 bytes a pixel at the peak,
    // though the header promises only 4.
    const std::vector<uint8_t> file = tmztest::makeTga(100, 100, std::vector<uint8_t>(100u * 100u * 4u, 9), 24);
    auto fits = decode(file, tmz::kImageFrameBudget, 100u * 100u * 7u + 4096u);
    EXPECT_TRUE(fits->ok) << fits->error;
    auto cut = decode(file, tmz::kImageFrameBudget, 100u * 100u * 6u);
    EXPECT_FALSE(cut->ok);
    EXPECT_EQ(cut->error, "outofmem");
    EXPECT_LE(tmz::codec::lastDecodePeak(), 100u * 100u * 6u);
}

}  // namespace
