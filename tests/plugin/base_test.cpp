// The parameter table and frame skeleton of tmz::Base directly, and the GL helpers under it.
#include "ffgl/log.h"
#include "gl/gl_helpers.h"
#include "plugin/base.h"
#include "plugin/frame_clock.h"
#include "tests/plugin/harness.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLines;
void captureLog(const char* line) { gLines.emplace_back(line); }

class Probe : public tmz::Base {
public:
    // addParam returns indices in call order. The third field is the group and the last is the
    // default text, as the tests below read back.
    Probe() {
        using tmz::ParamKind;
        first = addParam({ParamKind::Float, "First", "", 0.0f, 0.0f, 1.0f, {}, ""});
        event = addParam({ParamKind::Event, "Go", "G", 0.0f, 0.0f, 1.0f, {}, ""});
        option = addParam({ParamKind::Option, "Pick", "G", 1.0f, 0.0f, 1.0f, {"a", "b", "c", "d"}, ""});
        text = addParam({ParamKind::Text, "Words", "H", 0.0f, 0.0f, 1.0f, {}, "hello"});
    }
    // Returning the flag lets a test make InitGL fail.
    bool createPrograms() override { return programsBuild; }
    void releaseGL() override { ++released; }
    // Each frame's frameSeconds is recorded. When the test asks for a throw, GL_BLEND is enabled
    // first so the test can check that Base restores GL state after the exception.
    void render(ProcessOpenGLStruct*) override {
        deltas.push_back(frameSeconds());
        if (throwInRender) {
            glEnable(GL_BLEND);
            throw std::runtime_error("out of memory, say");
        }
    }

    using Base::GetParamInfo;
    int first, event, option, text;
    bool programsBuild = true;
    bool throwInRender = false;
    // Counts releaseGL calls, so tests can check that DeInitGL and a failed InitGL release exactly
    // once.
    int released = 0;
    std::vector<double> deltas;
};

// Indices follow the order of the addParam calls. The option's default of 1.0 reads back as option
// index 1.
TEST(ParameterTable, ParametersAreNumberedAndGroupedInOrder) {
    Probe p;
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.event, 1);
    EXPECT_EQ(p.option, 2);
    EXPECT_EQ(p.text, 3);
    EXPECT_EQ(p.GetParamInfo(0)->group, "");  // none
    EXPECT_EQ(p.GetParamInfo(1)->group, "G");
    EXPECT_EQ(p.GetParamInfo(3)->group, "H");
    EXPECT_EQ(p.textValue(p.text), "hello");
    EXPECT_EQ(p.optionIndex(p.option), 1);
}

TEST(ParameterTable, EventsLatchOnRisingEdges) {
    Probe p;
    // SetFloatParameter takes an unsigned index.
    const auto e = static_cast<uint32_t>(p.event);
    // 1, 1, 0, 1 latches on the first and fourth call; without a take in between they collapse.
    for (float v : {1.0f, 1.0f, 0.0f, 1.0f}) ASSERT_EQ(p.SetFloatParameter(e, v), FF_SUCCESS);
    EXPECT_TRUE(p.takeEvent(p.event));
    EXPECT_FALSE(p.takeEvent(p.event));

    p.SetFloatParameter(e, 1.0f);
    EXPECT_FALSE(p.takeEvent(p.event));  // still held: no new edge
    p.SetFloatParameter(e, 0.4f);
    // The step from 0.4 to 0.6 crosses one half upwards, which counts as a new edge.
    p.SetFloatParameter(e, 0.6f);
    EXPECT_TRUE(p.takeEvent(p.event));
    p.SetFloatParameter(e, 0.4f);
    p.SetFloatParameter(e, 0.5f);  // strictly above one half
    EXPECT_FALSE(p.takeEvent(p.event));
}

TEST(HostLog, CutsLongLinesAndDropsWithoutCallback) {
    gLines.clear();
    // With no callback set, hostLog drops the line, and gLines stays empty.
    tmz::setHostLogFunction(nullptr);
    tmz::hostLog("Varnaquil %s", "nobody listens");
    EXPECT_TRUE(gLines.empty());
    tmz::setHostLogFunction(captureLog);
    const std::string longText(3000, 'q');
    tmz::hostLog("Varnaquil: %s", longText.c_str());
    ASSERT_EQ(gLines.size(), 1u);
    // The 3000-character message reaches the callback cut to 1023 characters, with its start
    // intact.
    EXPECT_EQ(gLines[0].size(), 1023u);
    EXPECT_EQ(gLines[0].substr(0, 12), "Varnaquil: q");
    // The callback is cleared again so later tests do not append to gLines unexpectedly.
    tmz::setHostLogFunction(nullptr);
}

// Every GL-dependent test uses this fixture, so tmztest::glContext() runs before each of them.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override { tmztest::glContext(); }
};

TEST_F(GLTest, FrameSkeletonRefusesFramesWithoutGL) {
    Probe p;
    tmztest::Target target(8, 8);
    // The frame has no input textures, and the host framebuffer is the target's fbo.
    ffgl::ProcessOpenGLStruct frame{0, nullptr, target.fbo};
    EXPECT_EQ(p.ProcessOpenGL(&frame), FF_FAIL);  // before InitGL
    ffgl::Viewport vp{0, 0, 8, 8};
    ASSERT_EQ(p.InitGL(&vp), FF_SUCCESS);
    EXPECT_EQ(p.ProcessOpenGL(nullptr), FF_FAIL);
    EXPECT_EQ(p.ProcessOpenGL(&frame), FF_SUCCESS);
    ASSERT_EQ(p.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(p.released, 1);
    EXPECT_EQ(p.ProcessOpenGL(&frame), FF_FAIL);  // after DeInitGL
    ASSERT_EQ(p.InitGL(&vp), FF_SUCCESS);
    EXPECT_EQ(p.ProcessOpenGL(&frame), FF_SUCCESS);
    p.DeInitGL();

    Probe broken;
    broken.programsBuild = false;
    EXPECT_EQ(broken.InitGL(&vp), FF_FAIL);
    // A failed InitGL has already called releaseGL once, and frames stay refused afterwards.
    EXPECT_EQ(broken.released, 1);
    EXPECT_EQ(broken.ProcessOpenGL(&frame), FF_FAIL);
}

TEST_F(GLTest, AFrameThatThrowsFailsAndStillHandsGLBack) {
    Probe p;
    p.throwInRender = true;
    tmztest::Target target(8, 8);
    ffgl::ProcessOpenGLStruct frame{0, nullptr, target.fbo};
    ffgl::Viewport vp{0, 0, 8, 8};
    ASSERT_EQ(p.InitGL(&vp), FF_SUCCESS);
    EXPECT_EQ(p.ProcessOpenGL(&frame), FF_FAIL);
    // Although render threw after enabling blending, Base returns blending to disabled and the
    // framebuffer binding to the host's fbo.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint fbo = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(static_cast<GLuint>(fbo), target.fbo);
    p.DeInitGL();
    // Unbinding leaves the default framebuffer bound for the next test.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(FrameClock, AdvancesByTheGapWithinBounds) {
    const struct {
        double last, now, delta;
        const char* what;
    } cases[] = {
        {-1.0, 123.0, 1.0 / 60.0, "first frame"},
        {0.0, 0.016, 0.016, "a normal frame"},
        {0.0, 0.1, 0.1, "exactly the longest frame"},
        {1.0, 1.5, 0.1, "a stall is cut"},
        {2.0, 1.0, 0.0, "the clock went backwards"},
        {3.0, 3.0, 0.0, "no time passed"},
    };
    // Every case sets last to now. The returned gap is clamped to 0 .. 0.1, and a last of -1.0
    // gives 1/60. For example, 1.0 to 1.5 is a gap of 0.5, cut to 0.1.
    for (const auto& c : cases) {
        double last = c.last;
        EXPECT_DOUBLE_EQ(tmz::advanceFrameClock(last, c.now), c.delta) << c.what;
        EXPECT_EQ(last, c.now) << c.what;
    }
}

TEST_F(GLTest, FirstFrameAdvancesASixtiethAndLaterOnesStayBounded) {
    Probe p;
    tmztest::Target target(8, 8);
    ffgl::ProcessOpenGLStruct frame{0, nullptr, target.fbo};
    ffgl::Viewport vp{0, 0, 8, 8};
    ASSERT_EQ(p.InitGL(&vp), FF_SUCCESS);
    ASSERT_EQ(p.ProcessOpenGL(&frame), FF_SUCCESS);
    ASSERT_EQ(p.ProcessOpenGL(&frame), FF_SUCCESS);
    ASSERT_EQ(p.deltas.size(), 2u);
    // The first frame has no earlier time, so it advances exactly 1/60; the second frame uses the
    // real gap, kept within 0 .. 0.1.
    EXPECT_DOUBLE_EQ(p.deltas[0], 1.0 / 60.0);
    EXPECT_GE(p.deltas[1], 0.0);
    EXPECT_LE(p.deltas[1], 0.1);
    p.DeInitGL();
}

// Host-time sequences, each frame's host time against where the motion's timeline must stand.
TEST(HostClock, FollowsTheHostTimelineSoundly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::vector<double> times, timeline;
    } cases[] = {
        {"steady 30 fps from 0", {0.0, 1.0 / 30, 2.0 / 30, 3.0 / 30}, {0.0, 1.0 / 30, 2.0 / 30, 3.0 / 30}},
        {"5 fps moves 0.2 s a frame, no 0.1 s cap", {0.0, 0.2, 0.4}, {0.0, 0.2, 0.4}},
        {"a timeline that starts late counts from its first frame", {7.5, 7.75}, {0.0, 0.25}},
        {"a 10 s step is followed exactly", {0.0, 10.0, 10.5}, {0.0, 10.0, 10.5}},
        {"backwards holds, then counts from the new time", {1.0, 0.5, 0.6}, {0.0, 0.0, 0.1}},
        {"a repeated time holds", {2.0, 2.0, 2.0}, {0.0, 0.0, 0.0}},
        {"NaN and infinity hold and keep the last good time", {1.0, nan, inf, -inf, 1.5}, {0.0, 0.0, 0.0, 0.0, 0.5}},
        {"a seek of hours holds", {1.0, 1e9, 1e9 + 0.5}, {0.0, 0.0, 0.5}},
    };
    for (const auto& c : cases) {
        // A fresh HostClock for each case keeps sequences from affecting one another. Tracing
        // "backwards": 1.0 starts the timeline at 0; 0.5 is earlier, so it holds at 0; 0.6 counts
        // from 0.5 and gives 0.1.
        tmz::HostClock clock;
        double timeline = 0.0;
        for (size_t i = 0; i < c.times.size(); ++i) {
            timeline = tmz::advanceHostClock(clock, c.times[i], timeline);
            EXPECT_DOUBLE_EQ(timeline, c.timeline[i]) << c.what << ", frame " << i;
        }
    }
}

// Frame k of an export is at k / fps exactly, not at a sum of steps that drifts from it.
TEST(HostClock, FrameKIsAtExactlyKOverFps) {
    for (const double fps : {30.0, 29.97, 7.0, 144.0}) {
        tmz::HostClock clock;
        double timeline = 0.0;
        for (int k = 0; k <= 3600; ++k) {
            timeline = tmz::advanceHostClock(clock, k / fps, timeline);
            // ASSERT_EQ checks exact equality, not DOUBLE_EQ. With host times starting at 0, the
            // timeline must equal each k / fps bit for bit.
            ASSERT_EQ(timeline, k / fps) << fps << " fps, frame " << k;
        }
    }
}

// Once asked, the host's times drive the frames; an instance never asked ignores them.
TEST_F(GLTest, HostTimesDriveTheMotionOnlyWhenAsked) {
    for (const bool optIn : {true, false}) {
        Probe p;
        tmztest::Target target(8, 8);
        ffgl::ProcessOpenGLStruct frame{0, nullptr, target.fbo};
        ffgl::Viewport vp{0, 0, 8, 8};
        ASSERT_EQ(p.InitGL(&vp), FF_SUCCESS);
        if (optIn) {
            // Without this call, SetTime is ignored and frames run on the bounded wall clock.
            ASSERT_EQ(p.FollowHostTime(), FF_SUCCESS);
        }
        for (const double t : {0.0, 0.2, 10.2, 10.4}) {
            p.SetTime(t);
            ASSERT_EQ(p.ProcessOpenGL(&frame), FF_SUCCESS);
        }
        if (optIn) {
            // The 10.0 gap passes uncapped. The last entry is written as 10.4 - 10.2 so the
            // expected double matches that subtraction rather than the literal 0.2.
            EXPECT_EQ(p.deltas, (std::vector<double>{0.0, 0.2, 10.0, 10.4 - 10.2}));
        } else {
            ASSERT_EQ(p.deltas.size(), 4u);
            EXPECT_DOUBLE_EQ(p.deltas[0], 1.0 / 60.0);
            for (const double d : p.deltas) EXPECT_LE(d, 0.1);
        }
        p.DeInitGL();
    }
}

// A pass-through vertex shader and a fragment shader that outputs the uniform uTint, giving the
// program exactly one real uniform.
const char* kVertex = "#version 410 core\nin vec2 aPos; void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* kFragment = "#version 410 core\nuniform vec4 uTint; out vec4 c; void main() { c = uTint; }\n";

TEST_F(GLTest, BrokenShaderLogsOneLineAndFails) {
    gLines.clear();
    tmz::setHostLogFunction(captureLog);
    tmz::Program program;
    EXPECT_FALSE(program.build(kVertex, "#version 410 core\nvoid main() { nonsense }\n", "broken"));
    EXPECT_EQ(program.id, 0u);
    ASSERT_EQ(gLines.size(), 1u);
    // rfind with position 0 checks whether the line starts with the prefix. The next check
    // requires text after the prefix.
    EXPECT_EQ(gLines[0].rfind("Varnaquil shader 'broken' failed: ", 0), 0u) << gLines[0];
    EXPECT_GT(gLines[0].size(), std::string("Varnaquil shader 'broken' failed: ").size());
    tmz::setHostLogFunction(nullptr);
}

int gLookups = 0;
PFNGLGETUNIFORMLOCATIONPROC gRealLookup = nullptr;
// Counts each call, then forwards it to the real lookup saved in gRealLookup.
GLint GLAPIENTRY countingLookup(GLuint program, const GLchar* name) {
    ++gLookups;
    return gRealLookup(program, name);
}

TEST_F(GLTest, UniformLocationsAreAskedOncePerName) {
    tmz::Program program;
    ASSERT_TRUE(program.build(kVertex, kFragment, "tint"));
    gRealLookup = glGetUniformLocation;
    glGetUniformLocation = countingLookup;  // GLEW's entry point is a plain function pointer
    gLookups = 0;
    const GLint tint = program.uniform("uTint");
    EXPECT_GE(tint, 0);
    EXPECT_EQ(program.uniform("uTint"), tint);
    EXPECT_EQ(program.uniform("uMissing"), -1);
    EXPECT_EQ(program.uniform("uMissing"), -1);
    // Four uniform calls make only two lookups, one per name, so a missing name's -1 is cached as
    // well.
    EXPECT_EQ(gLookups, 2);
    // The real pointer is restored before release, so later tests call GL directly.
    glGetUniformLocation = gRealLookup;
    program.release();
    EXPECT_TRUE(program.uniforms.empty());
}

TEST_F(GLTest, VertexBufferGrowsGeometricallyAndRefillsInPlace) {
    tmz::VertexBuffer vb;
    vb.upload(std::vector<float>(10, 1.0f), {2, 2, 2, 1});
    // The layout {2, 2, 2, 1} is 7 floats a vertex. The 3 floats left over from 10 are dropped.
    // The capacity is 40 bytes (10 floats) × 3 / 2 + 1024 = 1084.
    EXPECT_EQ(vb.vertexCount, 1);  // 10 floats make one whole 7-float vertex
    EXPECT_EQ(vb.capacity, 40u * 3 / 2 + 1024);
    const size_t capacity = vb.capacity;
    vb.upload(std::vector<float>(10, 2.0f), {2, 2, 2, 1});
    // Data that fits the existing capacity is refilled in place without growing.
    EXPECT_EQ(vb.capacity, capacity);
    vb.upload(std::vector<float>(7 * 1000, 0.0f), {2, 2, 2, 1});
    EXPECT_EQ(vb.vertexCount, 1000);
    // 7000 floats are 28000 bytes, giving a capacity of 42000 + 1024 = 43024.
    EXPECT_EQ(vb.capacity, 28000u * 3 / 2 + 1024);
    vb.upload({}, {2, 2, 2, 1});
    EXPECT_EQ(vb.vertexCount, 0);
    vb.draw(GL_TRIANGLES);  // draws nothing
    vb.release();
    EXPECT_EQ(vb.vao, 0u);
    EXPECT_EQ(vb.capacity, 0u);
}

}  // namespace
