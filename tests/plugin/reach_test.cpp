// The reach the CPU packs (reach()) against what the tile program can draw: over many random
// settings, the frame drawn with the computed reach equals the frame drawn with the largest reach
// the program has room for. A tile the computed reach missed would show up as a difference.
#include "tests/plugin/harness.h"

#include "gl/gl_helpers.h"
#include "plugin/parameters.h"
#include "plugin/tile_program.h"
#include "plugin/tile_uniforms.h"
#include "slices/draw_areas.h"

#include <random>
#include <sstream>

using namespace tmz;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr int kCases = 200;

// Every parameter with a field, anywhere in its listed range; the motion anywhere in its wrap.
TileSettings randomSettings(std::mt19937& rng) {
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    TileSettings s;
    for (const Parameter& p : parameters(true)) {
        const ParamRow& r = *p.row;
        float value = 0.0f;
        switch (r.kind) {
            case ParamKind::Float:
            case ParamKind::Int:
                value = static_cast<float>(uniform(r.minValue, r.maxValue));
                break;
            case ParamKind::Bool:
                value = uniform(0, 1) < 0.5 ? 0.0f : 1.0f;
                break;
            case ParamKind::Option:
                value = static_cast<float>(std::uniform_int_distribution<size_t>(0, r.options.count - 1)(rng));
                break;
            default:
                continue;
        }
        storeValue(s, r, p.letter, value);
    }
    return s;
}

std::string describe(const TileSettings& s, const MotionState& m) {
    std::ostringstream out;
    out << "tiles " << s.tiles << " gap " << s.gap << " scale " << s.scale << " x " << s.scaleX << " y " << s.scaleY
        << " rows " << s.rows << " rowGap " << s.rowGap << " spin " << s.spin << " pop " << s.pop
        << " popScale " << s.popScale << " direction " << s.direction << " lock " << s.lockAspect;
    for (const SourceSettings& src : s.sources)
        out << " [" << src.size << " " << src.rotate << " " << src.shiftX << " " << src.shiftY << "]";
    out << " slide " << m.slideOffset << " pop phase " << m.popPhase << " angle " << m.spinAngle;
    return out.str();
}

class ReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmztest::glContext();
        ASSERT_TRUE(program.build("reach")) << program.program.log;
        // Opaque pictures to their edges, so a tile's whole extent is coloured.
        for (size_t i = 0; i < images.size(); ++i) {
            std::vector<uint8_t> texels(8 * 8 * 4);
            for (size_t t = 0; t < texels.size(); t += 4) {
                texels[t] = static_cast<uint8_t>(60 * i + 40);
                texels[t + 1] = static_cast<uint8_t>(t * 3);
                texels[t + 2] = static_cast<uint8_t>(255 - 50 * i);
                texels[t + 3] = 255;
            }
            images[i].create(8, 8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), true, false);
        }
        areas.update(false, "all", std::shared_ptr<const SliceSet>(), kWidth, kHeight);
    }
    void TearDown() override {
        for (Texture& image : images) image.destroy();
        areas.release();
        program.release();
    }

    // The module's draw, the first image standing in for the video.
    std::vector<uint8_t> render(const UniformInputs& in) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        program.bindDrawState({images[0].id, images[1].id, images[2].id, images[3].id}, images[0].id);
        fillTileUniforms(uniforms, in);
        program.setUniforms(uniforms);
        areas.draw();
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        resetGLState(0, 0, 0, kWidth, kHeight);
        return pixels;
    }

    tmztest::Target target{kWidth, kHeight};
    TileProgram program;
    TileUniforms uniforms;
    std::array<Texture, 4> images;
    DrawAreas areas;
};

TEST_F(ReachTest, ComputedReachDrawsWhatTheWidestDraws) {
    std::mt19937 rng(20);
    const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const VideoInfo video{true, 64, 36, 64, 36};
    int belowCaps = 0;
    for (int n = 0; n < kCases; ++n) {
        const TileSettings s = randomSettings(rng);
        MotionState m;
        m.slideOffset = uniform(0, kSlideWrap);
        m.popPhase = uniform(0, 2);
        m.spinAngle = uniform(-2 * kPi, 2 * kPi);
        std::array<SlotInfo, 4> slots;
        for (SlotInfo& slot : slots) slot = {uniform(0, 1) < 0.8, static_cast<float>(uniform(0.25, 4))};

        UniformInputs in(m, s, slots, video);
        const Reach computed = in.reach;
        if (computed.tileExtent + 0.5f < kMaxTileReach || computed.rowExtent + 0.5f < kMaxRowReach) ++belowCaps;
        const std::vector<uint8_t> drawn = render(in);
        in.reach = {kMaxTileReach, kMaxRowReach, kMaxTileReach, kMaxRowReach};
        const std::vector<uint8_t> widest = render(in);

        size_t differing = 0;
        size_t first = 0;
        for (size_t p = 0; p < drawn.size(); p += 4)
            if (!std::equal(drawn.begin() + p, drawn.begin() + p + 4, widest.begin() + p) && differing++ == 0)
                first = p / 4;
        EXPECT_EQ(differing, 0u) << "case " << n << ": first at (" << first % kWidth << ", " << first / kWidth
                                 << "), reach " << computed.tileExtent << " " << computed.rowExtent << " "
                                 << computed.popTileExtent << " " << computed.popRowExtent << "; "
                                 << describe(s, m);
    }
    // Large tiles meet the caps, where both frames are the same by construction; enough cases
    // must leave the caps room for the comparison to prove something.
    EXPECT_GT(belowCaps, kCases / 4);
}

}  // namespace
