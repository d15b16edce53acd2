// Uploads, swaps and GIF playback in a headless GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/image_asset.h"
#include "assets/image_codec.h"
#include "host/session/gl_context.h"
#include "tests/assets/asset_support.h"
#include "tests/assets/image_files.h"

namespace {

using tmz::Image;
using tmz::ImageAsset;

// Frames of one flat colour each: frame i is (i + 1, 2, 3, 255).
std::shared_ptr<Image> flatImage(int width, int height, std::vector<int32_t> delays, const std::string& path = "p") {
    auto image = std::make_shared<Image>();
    image->ok = true;
    image->width = width;
    image->height = height;
    image->path = path;
    for (size_t i = 0; i < delays.size(); ++i) {
        // Both sides are widened to size_t before multiplying, so the byte count is computed in
        // size_t rather than int.
        std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
        for (size_t p = 0; p < frame.size(); p += 4) {
            // The red byte carries the frame number plus one, truncated to 8 bits, so frame 255
            // would wrap to 0.
            frame[p] = static_cast<uint8_t>(i + 1);
            // The green byte is the pixel's index modulo 251, so pixels within a frame differ and
            // a shifted row or offset shows up in a byte comparison; pixel 300, for example, gets
            // 49.
            frame[p + 1] = static_cast<uint8_t>(p / 4 % 251);
            frame[p + 2] = 3;
            frame[p + 3] = 255;
        }
        image->frames.push_back(std::move(frame));
    }
    // The delays are moved only after the loop, because the loop's bound reads delays.size() and a
    // moved-from vector would end it early.
    image->delaysMs = std::move(delays);
    return image;
}

// Hands a finished load to the slot as the worker would.
void deliver(ImageAsset& slot, std::shared_ptr<Image> image) { slot.deliver(std::move(image)); }

// Reads level 0 back as tightly packed RGBA, then puts the pack alignment back to the default 4
// and unbinds, so the texture-binding check in expectCleanState still finds 0.
std::vector<uint8_t> readTexture(GLuint id, int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// Contexts live until the process ends: tearing one down unloads the driver, whose
// allocations then show up as leaks of an unknown module.
tmzhost::GlContext* sharedContext(int which) {
    // One lazily created context per index. Because the pointer is released from its owner and
    // never deleted, the context lives on after the test that made it.
    static tmzhost::GlContext* contexts[2] = {nullptr, nullptr};
    if (contexts[which] == nullptr) {
        std::string error;
        contexts[which] = tmzhost::GlContext::create(error).release();
        // A failed creation is only a nonfatal failure. The entry stays null, so the next call for
        // that index tries again.
        if (contexts[which] == nullptr) ADD_FAILURE() << "no GL context: " << error;
    }
    // The context is made current on every call, not just on creation, so calling sharedContext(0)
    // after sharedContext(1) switches back.
    if (contexts[which] != nullptr) contexts[which]->makeCurrent();
    return contexts[which];
}

// Each test gets a fresh ImageAsset. SetUp makes context 0 current or stops the test.
class ImageTexture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sharedContext(0) != nullptr); }
    // The slot's GL objects are released while the test's context is still current.
    void TearDown() override { slot.release(); }
    // The binding and unpack state every operation leaves behind.
    void expectCleanState() {
        // Both values start at -1, so a query that writes nothing shows up as a mismatch.
        GLint bound = -1, alignment = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(alignment, 4);
    }
    // frameIndex after each of `updates` updates of `dt` seconds, from the one that collects.
    std::vector<int32_t> play(std::shared_ptr<Image> image, double dt, int updates) {
        // The first update after delivery collects the image, so seen[0] is already the frame
        // after that update's time.
        deliver(slot, std::move(image));
        std::vector<int32_t> seen;
        for (int i = 0; i < updates; ++i) {
            slot.update(dt, false);
            seen.push_back(slot.shownFrame());
        }
        return seen;
    }

    ImageAsset slot;
};

TEST_F(ImageTexture, UpdatesUntilVisible) {
    struct Case {
        // The counts follow from the 3 MiB per call. 1024 x 768 x 4 is exactly 3,145,728 bytes, so
        // it finishes in one call. One more row adds 4096 bytes and needs a second call. 2048 x
        // 2048 x 4 is 16 MiB, and 16 / 3 rounded up is 6.
        int width, height, visibleOnUpdate;
    };
    // 3 MiB a call: up to 3 MiB completes in the collecting call, 2048 x 2048 takes six.
    for (const Case& c : {Case{100, 100, 1}, Case{1024, 768, 1}, Case{1024, 769, 2}, Case{2048, 2048, 6}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Every case reuses the same slot, emptied first so each starts with nothing shown.
        slot.release();
        auto image = flatImage(c.width, c.height, {0});
        deliver(slot, image);
        // While the upload is still partial, nothing is shown: the id stays 0 on every update
        // before the last one.
        for (int update = 1; update < c.visibleOnUpdate; ++update) {
            slot.update(1.0 / 60, false);
            EXPECT_EQ(slot.textureId(), 0u) << "update " << update;
        }
        slot.update(1.0 / 60, false);
        ASSERT_NE(slot.textureId(), 0u);
        expectCleanState();
        EXPECT_EQ(readTexture(slot.textureId(), c.width, c.height), image->frames[0]);
        EXPECT_FLOAT_EQ(slot.aspect(), float(c.width) / float(c.height));
        EXPECT_EQ(slot.shownImage(), image);
        EXPECT_FALSE(slot.uploading());
    }
}

TEST_F(ImageTexture, OldPictureStaysUntilTheSwap) {
    // 100 x 50 gives an aspect of 2. The 16 MiB second picture needs six updates, so the first
    // five must keep the old id, ratio and image.
    auto first = flatImage(100, 50, {0});
    deliver(slot, first);
    slot.update(0.016, false);
    const GLuint shown = slot.textureId();
    ASSERT_NE(shown, 0u);
    auto second = flatImage(2048, 2048, {0}, "q");
    deliver(slot, second);
    for (int update = 1; update <= 5; ++update) {
        slot.update(0.016, false);
        EXPECT_EQ(slot.textureId(), shown);
        EXPECT_FLOAT_EQ(slot.aspect(), 2.0f);
        EXPECT_EQ(slot.shownImage(), first);
    }
    slot.update(0.016, false);
    EXPECT_NE(slot.textureId(), 0u);
    EXPECT_EQ(slot.shownImage(), second);
    EXPECT_FLOAT_EQ(slot.aspect(), 1.0f);
}

TEST_F(ImageTexture, NewerResultRestartsAnUploadUnderWay) {
    // After two updates, 6 of the 16 MiB of 'a' are uploaded. 'b' is 2048 x 1024 x 4 = 8 MiB,
    // three calls, and since nothing was shown before, the id stays 0 until the third update after
    // delivery.
    deliver(slot, flatImage(2048, 2048, {0}, "a"));
    slot.update(0.016, false);
    slot.update(0.016, false);
    auto newer = flatImage(2048, 1024, {0}, "b");
    deliver(slot, newer);
    for (int update = 1; update <= 2; ++update) slot.update(0.016, false);
    EXPECT_EQ(slot.textureId(), 0u);
    slot.update(0.016, false);
    ASSERT_NE(slot.textureId(), 0u);
    EXPECT_EQ(slot.shownImage(), newer);
}

TEST_F(ImageTexture, PlaybackFollowsTheDelays) {
    // Collecting update first (the upload completes there and its frame time already counts).
    EXPECT_EQ(play(flatImage(4, 4, {100, 100, 100}), 0.05, 8), (std::vector<int32_t>{0, 1, 1, 2, 2, 0, 0, 1}));
    slot.release();
    // Frame 0 lasts 3000 ms, which is 30 updates of 100 ms counting the collecting one. The 30th
    // update moves to frame 1, and the 31st uses up its 100 ms and returns to frame 0.
    EXPECT_EQ(play(flatImage(4, 4, {3000, 100}), 0.1, 31).back(), 0);
    slot.release();
    auto sequence = play(flatImage(4, 4, {3000, 100}), 0.1, 30);
    EXPECT_EQ(sequence[28], 0);
    EXPECT_EQ(sequence[29], 1);  // 3 s after the first frame went up
}

TEST_F(ImageTexture, ShortDelaysPassSeveralFramesAndUploadTheLast) {
    auto image = flatImage(4, 4, {20, 20, 20, 20, 20, 20, 20});
    deliver(slot, image);
    // Of the 100 ms, 20 ms a frame gives five advances with nothing left over, so frame 5 is shown
    // and its pixels are the ones on the texture.
    slot.update(0.1, false);
    EXPECT_EQ(slot.shownFrame(), 5);
    EXPECT_DOUBLE_EQ(slot.frameClock(), 0.0);
    EXPECT_EQ(readTexture(slot.textureId(), 4, 4), image->frames[5]);
    expectCleanState();
    // Delays below 20 ms play at 20.
    slot.release();
    // Every delay here is below 20, so each plays as 20 ms: 60 ms gives three advances, from frame
    // 0 to frame 3.
    deliver(slot, flatImage(4, 4, {0, 10, 5, 0}));
    slot.update(0.06, false);
    EXPECT_EQ(slot.shownFrame(), 3);
}

TEST_F(ImageTexture, AdvancesAtMostEightTimesAndDropsALongBacklog) {
    deliver(slot, flatImage(4, 4, std::vector<int32_t>(20, 20)));
    // 1000 ms would cover 50 frames, but only eight advances happen (160 ms). The remaining 840 ms
    // stays on the clock.
    slot.update(1.0, false);
    EXPECT_EQ(slot.shownFrame(), 8);
    EXPECT_DOUBLE_EQ(slot.frameClock(), 840.0);
    // 840 + 2000 = 2840 ms; eight more advances take 160, and the 2680 left over is then dropped.
    slot.update(2.0, false);
    EXPECT_EQ(slot.shownFrame(), 16);
    EXPECT_DOUBLE_EQ(slot.frameClock(), 0.0);  // 2680 ms left over is more than 2000
}

TEST_F(ImageTexture, RestartShowsTheFirstFrameAgain) {
    auto image = flatImage(4, 4, {100, 100, 100});
    // After 0, 1, 1, 2 the last value is frame 2. The restart then shows frame 0 with the update's
    // 50 ms already counted.
    EXPECT_EQ(play(image, 0.05, 4).back(), 2);
    slot.update(0.05, true);
    EXPECT_EQ(slot.shownFrame(), 0);
    EXPECT_DOUBLE_EQ(slot.frameClock(), 50.0);
    EXPECT_EQ(readTexture(slot.textureId(), 4, 4), image->frames[0]);

    // A slot that is uploading ignores it (the animation pauses).
    slot.update(0.05, false);
    EXPECT_EQ(slot.shownFrame(), 1);
    // Delivering a 16 MiB picture starts a multi-call upload, during which the restart flag
    // changes nothing.
    deliver(slot, flatImage(2048, 2048, {0}, "big"));
    slot.update(0.05, true);
    EXPECT_EQ(slot.shownFrame(), 1);
    EXPECT_TRUE(slot.uploading());

    // A still picture is unaffected.
    ImageAsset still;
    auto picture = flatImage(4, 4, {0});
    deliver(still, picture);
    still.update(0.05, false);
    still.update(0.05, true);
    EXPECT_EQ(still.shownFrame(), 0);
    EXPECT_EQ(readTexture(still.textureId(), 4, 4), picture->frames[0]);
    still.release();
}

TEST_F(ImageTexture, StagingHoldsItsWholeMipChainFromTheStart) {
    // Allocated only by the first glGenerateMipmap, the chain cost the swap frame a reallocation.
    const auto image = flatImage(2048, 2048, {0});
    tmz::StagedTexture texture;
    texture.beginUpload(image->width, image->height, image->frames.front().data(), image);
    // One pump of a single call's budget cannot finish 16 MiB, so the staging texture is still
    // partial when it is inspected.
    ASSERT_FALSE(texture.pumpUpload(tmz::kUploadBytesPerFrame));
    ASSERT_TRUE(texture.isUploading());
    ASSERT_NE(texture.stagingId(), 0u);
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, texture.stagingId());
    // 2048 halved 11 times is 1, so level 11 is the last of the twelve levels. Finding it already
    // 1 x 1 shows the whole chain exists before the upload finishes.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    texture.release();
}

// Every mip level of a texture, level 0 first.
std::vector<std::vector<uint8_t>> readLevels(GLuint id, int width, int height) {
    std::vector<std::vector<uint8_t>> levels;
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        levels.emplace_back(size_t(width) * size_t(height) * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levels.back().data());
        if (width == 1 && height == 1) break;
        // Each side halves, never below 1, until both are 1. 45 x 27 goes 22 x 13, 11 x 6, 5 x 3,
        // 2 x 1, 1 x 1, which is six levels.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return levels;
}

// The levels of a texture that `frame` is uploaded to whole, with glGenerateMipmap.
std::vector<std::vector<uint8_t>> wholeUpload(const std::vector<uint8_t>& frame, int width, int height) {
    tmz::Texture texture;
    texture.create(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, frame.data(), true, true);
    auto levels = readLevels(texture.id, width, height);
    texture.destroy();
    return levels;
}

// A frame of varied palette indices, so that every mip level has detail.
tmztest::GifFrame patterned(int x, int y, int width, int height, int seed, int delayCs) {
    tmztest::GifFrame f = tmztest::gifRect(x, y, width, height, 0, delayCs);
    // The results fall in 0 to 5, one for each of the six palette entries. With seed 0, index 6
    // gives (42 + 1) % 6 = 1.
    for (size_t i = 0; i < f.indices.size(); ++i) f.indices[i] = static_cast<uint8_t>((i * 7 + i / 5 + seed) % 6);
    return f;
}

TEST_F(ImageTexture, AnimationFramesShowAsIfUploadedWhole) {
    // Playback uploads only what changed and rebuilds the mipmaps over it; every level must hold
    // what a whole upload of the frame gives. The host's framebuffers and scissor box stay as
    // they were (and the scissor box clips nothing of ours).
    const std::vector<tmztest::Rgb> palette = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}, {9, 99, 199},
                                               {255, 255, 255}};
    struct Case {
        const char* name;
        int width, height;
        std::vector<tmztest::GifFrame> frames;
        double dt;
    };
    // GIF delays are in hundredths of a second. 10 means 100 ms, one frame for each 0.1 s update,
    // and 2 means 20 ms, so 0.05 s passes 2.5 frames an update.
    const std::vector<Case> cases = {
        {"patches, even sides", 64, 48,
         {patterned(0, 0, 64, 48, 0, 10), patterned(5, 7, 10, 9, 1, 10), patterned(40, 30, 20, 15, 2, 10),
          patterned(0, 0, 3, 3, 3, 10)},
         0.1},
        {"patches, odd sides", 45, 27,
         {patterned(0, 0, 45, 27, 0, 10), patterned(5, 7, 10, 9, 1, 10), patterned(34, 20, 11, 7, 2, 10),
          patterned(44, 0, 1, 1, 3, 10)},
         0.1},
        {"several frames an update", 64, 48,
         {patterned(0, 0, 64, 48, 0, 2), patterned(1, 1, 4, 4, 1, 2), patterned(50, 2, 6, 6, 2, 2),
          patterned(20, 40, 8, 8, 3, 2), patterned(9, 9, 2, 2, 4, 2)},
         0.05},
        {"an unchanged frame, then most of the picture", 32, 32,
         {patterned(0, 0, 32, 32, 0, 10), patterned(0, 0, 32, 32, 0, 10), patterned(1, 1, 30, 30, 5, 10)}, 0.1},
        {"one row", 300, 1, {patterned(0, 0, 300, 1, 0, 10), patterned(17, 0, 9, 1, 1, 10)}, 0.1},
    };
    tmz::Texture hostTarget;
    // A 4 x 4 colour target stands in for the host's framebuffer. Before each update it is bound,
    // with the scissor test on and clipped to 1 x 1.
    hostTarget.create(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, false, false);
    GLuint hostFbo = 0;
    glGenFramebuffers(1, &hostFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hostTarget.id, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot.release();
        const auto file = tmztest::makeGif(c.width, c.height, palette, c.frames);
        auto image = tmz::decodeImage(file.data(), file.size(), c.name, tmz::kImageMaxSide, tmz::kImageFrameBudget,
                                      tmz::kImageDecodeBudget);
        ASSERT_TRUE(image->ok) << image->error;
        deliver(slot, image);
        for (int update = 0; update < 12; ++update) {
            glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 1, 1);
            // The eighth update also asks for a restart.
            slot.update(c.dt, update == 7);
            GLint read = -1, draw = -1, rowLength = -1;
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
            EXPECT_EQ(read, GLint(hostFbo));
            EXPECT_EQ(draw, GLint(hostFbo));
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
            EXPECT_EQ(rowLength, 0);
            expectCleanState();
            // Between updates the context goes back to no scissor and the default framebuffer. The
            // next iteration sets the host state up again.
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ASSERT_NE(slot.textureId(), 0u);
            // image->frames are whole frames of the full picture, so the shown one can serve as
            // the reference for every level.
            const auto& shown = image->frames[static_cast<size_t>(slot.shownFrame())];
            ASSERT_EQ(readLevels(slot.textureId(), c.width, c.height), wholeUpload(shown, c.width, c.height))
                << "update " << update << ", frame " << slot.shownFrame();
        }
    }
    glDeleteFramebuffers(1, &hostFbo);
    hostTarget.destroy();
}

std::string tgaFile(const std::string& name, int width, int height) {
    // The picture is width x height pixels with every byte 77, written under the test temp
    // directory with the given name in the file name.
    return tmztest::writeFile(::testing::TempDir() + "tmz_tex_" + name + ".tga",
                              tmztest::makeTga(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 77)));
}

TEST_F(ImageTexture, ThinPicturesShowWithAFiniteAspect) {
    // Reduced to no rows or columns, these reached the tile layout with an aspect of 0 or infinity.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"wide.png", tmztest::makePng(4100, 1, std::vector<uint8_t>(4100 * 4, 90)), 1366, 1},
        {"tall.png", tmztest::makePng(1, 65535, std::vector<uint8_t>(65535 * 4, 90)), 1, 2047},
        {"wide.gif", tmztest::makeGif(65535, 1, {{90, 90, 90}}, {tmztest::gifRect(0, 0, 65535, 1, 0)}), 2047, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot.release();
        const std::string path = tmztest::writeFile(::testing::TempDir() + "tmz_tex_thin_" + c.name, c.file);
        // The worker's queue is drained, and the test stops if that fails. One update then
        // collects the result.
        slot.request(path, tmz::kImageMaxSide);
        ASSERT_TRUE(tmztest::drainWorker());
        slot.update(0.016, false);
        ASSERT_NE(slot.textureId(), 0u);
        ASSERT_TRUE(slot.shownImage() != nullptr);
        EXPECT_EQ(slot.shownImage()->width, c.width);
        EXPECT_EQ(slot.shownImage()->height, c.height);
        EXPECT_TRUE(std::isfinite(slot.aspect()));
        EXPECT_GT(slot.aspect(), 0.0f);
        EXPECT_FLOAT_EQ(slot.aspect(), float(c.width) / float(c.height));
        EXPECT_EQ(readTexture(slot.textureId(), c.width, c.height), slot.shownImage()->frames[0]);
    }
}

TEST_F(ImageTexture, ClearingRemovesThePictureAtOnce) {
    // 'a' is 30 x 10, so its aspect is 3.
    const std::string a = tgaFile("a", 30, 10), b = tgaFile("b", 10, 10);
    slot.request(a, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    slot.update(0.016, false);
    ASSERT_NE(slot.textureId(), 0u);
    {
        tmztest::LaneGate gate;  // the load of b is still queued
        slot.request(b, tmz::kImageMaxSide);
        // Asking for the empty path drops the texture right away, even with 'b' still waiting.
        slot.request("", tmz::kImageMaxSide);
        EXPECT_EQ(slot.textureId(), 0u);
        EXPECT_FLOAT_EQ(slot.aspect(), 3.0f);  // the last picture's ratio stays
    }
    // Once the gate is gone, 'b' decodes, but it does not reach the screen because the empty
    // request came after it.
    ASSERT_TRUE(tmztest::drainWorker());
    slot.update(0.016, false);
    EXPECT_EQ(slot.textureId(), 0u);
}

TEST_F(ImageTexture, FailedLoadKeepsThePicture) {
    const std::string a = tgaFile("keep", 8, 8);
    const std::string missing = ::testing::TempDir() + "tmz_tex_missing.gif";
    tmztest::LogCapture log;
    slot.request(a, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    slot.update(0.016, false);
    const GLuint shown = slot.textureId();
    ASSERT_NE(shown, 0u);
    // The missing file's load fails on the worker. For three updates the old texture stays, and
    // exactly one log line is written.
    slot.request(missing, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    for (int i = 0; i < 3; ++i) slot.update(0.016, false);
    EXPECT_EQ(slot.textureId(), shown);
    EXPECT_EQ(log.taken(),
              std::vector<std::string>{"Varnaquil: cannot load image '" + missing + "': cannot read file"});
}

TEST_F(ImageTexture, ReloadsAfterANewContext) {
    const std::string a = tgaFile("again", 16, 4);
    slot.request(a, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    slot.update(0.016, false);
    ASSERT_NE(slot.textureId(), 0u);

    slot.release();
    EXPECT_EQ(slot.textureId(), 0u);
    // Release also forgets the requested path, so requesting the same file again is not skipped.
    EXPECT_EQ(slot.requestedPath(), "");
    EXPECT_FLOAT_EQ(slot.aspect(), 4.0f);
    ASSERT_TRUE(sharedContext(1) != nullptr);  // a context that has never seen the slot

    slot.request(a, tmz::kImageMaxSide);  // the unchanged text loads again
    ASSERT_TRUE(tmztest::drainWorker());
    slot.update(0.016, false);
    ASSERT_NE(slot.textureId(), 0u);
    EXPECT_EQ(readTexture(slot.textureId(), 16, 4), slot.shownImage()->frames[0]);
    slot.release();
    // Context 0 is made current again for TearDown and for the tests that follow.
    sharedContext(0);
}

}  // namespace
