// Frames of both modules through plugMain: background modes, refused frames, GL state handed back.
#include "tests/gl/gl_state_check.h"
#include "tests/plugin/harness.h"

using namespace tmztest;

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kMarker = {51, 102, 153, 204};  // what the target holds before the plugin draws
constexpr Pixel kPadding = {255, 0, 255, 255};

// A 4 x 4 picture of four coloured quadrants inside an 8 x 8 host texture padded with magenta.
Pixel quadrants(int x, int y, bool padding) {
    if (padding) return kPadding;
    if (y < 2) return x < 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
    return x < 2 ? Pixel{0, 0, 255, 255} : Pixel{255, 255, 255, 255};
}

void expectPixel(const Pixel& got, const Pixel& want, const char* where) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 2) << where << " channel " << c;
}

ffgl::ProcessOpenGLStruct frameFor(const Target& target, ffgl::TextureStruct** inputs, uint32_t count) {
    return ffgl::ProcessOpenGLStruct{count, inputs, target.fbo};
}

// Tiles at their smallest stay a speck on the centre line, so the corners show only what lies
// behind them, whatever the tiles look like.
void shrinkTiles(const Instance& inst) { ASSERT_EQ(inst.set("Scale", 0.05f), 0u); }

// An effect instance of the target's size, fed one input texture of quadrants.
struct EffectRig {
    Target target;
    InputTexture input;
    Instance inst;
    ffgl::TextureStruct* inputs[1];
    ffgl::ProcessOpenGLStruct frame;
    EffectRig(const tmzhost::Module& fx, int width, int height, int hardwareSide)
        : target(width, height),
          input(4, 4, hardwareSide, hardwareSide, quadrants),
          inst(fx, static_cast<uint32_t>(width), static_cast<uint32_t>(height)),
          inputs{&input.record},
          frame(frameFor(target, inputs, 1)) {}
};

using FrameTest = BothModules;

TEST_F(FrameTest, EffectBackgroundModes) {
    EffectRig rig(*fx, 64, 64, 8);
    auto& [target, input, inst, inputs, frame] = rig;
    ASSERT_TRUE(inst.ok());
    shrinkTiles(inst);
    // Video: the picture fills the output; the host texture's padding never shows.
    const struct {
        float background;
        int x, y;
        Pixel want;
        const char* where;
    } cases[] = {
        {0.0f, 4, 4, {255, 0, 0, 255}, "video, bottom-left"},
        {0.0f, 59, 4, {0, 255, 0, 255}, "video, bottom-right"},
        {0.0f, 4, 59, {0, 0, 255, 255}, "video, top-left"},
        {0.0f, 63, 63, {255, 255, 255, 255}, "video, top-right corner"},
        {1.0f, 4, 4, {0, 0, 0, 0}, "transparent, bottom-left"},
        {1.0f, 59, 59, {0, 0, 0, 0}, "transparent, top-right"},
        {2.0f, 4, 4, {0, 0, 0, 255}, "black, bottom-left"},
        {2.0f, 59, 59, {0, 0, 0, 255}, "black, top-right"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(inst.set("Background", c.background), 0u);
        ASSERT_EQ(inst.process(frame), 0u);
        expectPixel(target.pixel(c.x, c.y), c.want, c.where);
    }
}

TEST_F(FrameTest, EffectRefusesFramesWithoutInput) {
    Target target(32, 32);
    Instance inst(*fx, 32, 32);
    ASSERT_TRUE(inst.ok());
    auto none = frameFor(target, nullptr, 0);
    EXPECT_EQ(inst.process(none), 0xFFFFFFFFu);
    ffgl::TextureStruct* nullInput[] = {nullptr};
    auto nullFrame = frameFor(target, nullInput, 1);
    EXPECT_EQ(inst.process(nullFrame), 0xFFFFFFFFu);
    expectPixel(target.pixel(16, 16), kMarker, "untouched");
}

TEST_F(FrameTest, SourceClearsToTransparencyWithoutInputs) {
    Target target(32, 32);
    Instance inst(*src, 32, 32);
    ASSERT_TRUE(inst.ok());
    shrinkTiles(inst);
    auto frame = frameFor(target, nullptr, 0);
    ASSERT_EQ(inst.process(frame), 0u);
    expectPixel(target.pixel(2, 2), {0, 0, 0, 0}, "cleared");
}

TEST_F(FrameTest, ResizeTakesEffectOnTheNextFrame) {
    EffectRig rig(*fx, 64, 64, 4);
    auto& [target, input, inst, inputs, frame] = rig;
    ASSERT_TRUE(inst.ok());
    shrinkTiles(inst);
    ffgl::Viewport half{0, 0, 32, 32};
    ASSERT_EQ(u64(fx->plugMain(ffgl::kResize, &half, inst.id())), 0u);
    ASSERT_EQ(inst.process(frame), 0u);
    expectPixel(target.pixel(2, 2), {0, 0, 0, 0}, "inside the new viewport");
    expectPixel(target.pixel(29, 29), {0, 0, 0, 0}, "inside the new viewport, far corner");
    expectPixel(target.pixel(48, 48), kMarker, "outside the new viewport");
}

TEST_F(FrameTest, GLStateIsHandedBackAfterAFrame) {
    EffectRig rig(*fx, 40, 30, 4);
    auto& [target, input, inst, inputs, frame] = rig;
    ASSERT_TRUE(inst.ok());
    // Every background: the video is drawn, the plain colours are cleared.
    for (float background : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(background);
        ASSERT_EQ(inst.set("Background", background), 0u);
        // Dirty state on entry must not matter; the plugin resets to defaults on exit.
        glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE3);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        ASSERT_EQ(inst.process(frame), 0u);
        EXPECT_EQ(glStateFault(target.fbo, 40, 30), "");
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[2], 0.75f) << "the host's clear colour";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FrameTest, InstantiationNeedsAViewport) {
    EXPECT_EQ(u64(fx->plugMain(ffgl::kInstantiateGL, nullptr)), 0xFFFFFFFFull);
}

}  // namespace
