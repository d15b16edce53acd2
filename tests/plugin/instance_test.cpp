// Parameter values and frames of a live instance, through plugMain in a headless GL context.
#include "host/support/console.h"
#include "tests/plugin/harness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tmztest;

namespace {

// Instantiated once per entry of builds(), so each test here runs against both the effect and the
// source. SetUp makes the context current before loading, and a failed load ends the test.
class InstanceTest : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        glContext();
        module = loadModule(GetParam());
        ASSERT_TRUE(module);
    }
    uint32_t ix(const char* name) const { return paramIndex(*module, name); }
    // Codes 7 and 9 on an instance, by index.
    std::string display(void* id, uint32_t index) {
        // A null answer becomes "<null>" so that it stays distinct from an empty text, which
        // several checks expect.
        auto* text = static_cast<const char*>(module->plugMain(ffgl::kGetParameterDisplay, index, id).PointerValue);
        return text != nullptr ? text : "<null>";
    }
    // The same code 7 answer is read as a float here and as a pointer in getText; which reading
    // fits depends on the parameter's type.
    float getFloat(void* id, uint32_t index) { return ffgl::toFloat(module->plugMain(ffgl::kGetParameter, index, id)); }
    std::string getText(void* id, uint32_t index) {
        auto* text = static_cast<const char*>(module->plugMain(ffgl::kGetParameter, index, id).PointerValue);
        return text != nullptr ? text : "<null>";
    }
    std::unique_ptr<tmzhost::Module> module;
};

TEST_P(InstanceTest, NewInstanceHoldsDefaults) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    // The defaults are read back before any set: integers display without decimals, plain floats
    // with three decimals, and options by name.
    EXPECT_FLOAT_EQ(getFloat(inst.id(), ix("Speed")), 50.0f);
    EXPECT_FLOAT_EQ(getFloat(inst.id(), ix("Tiles")), 12.0f);
    EXPECT_EQ(getText(inst.id(), ix("Slices")), "all");
    EXPECT_EQ(getText(inst.id(), ix("Setup")), "");
    EXPECT_EQ(getText(inst.id(), ix("Image A")), "");
    EXPECT_EQ(display(inst.id(), ix("Tiles")), "12");
    EXPECT_EQ(display(inst.id(), ix("Gap")), "0.300");
    EXPECT_EQ(display(inst.id(), ix("Lock Aspect")), "1.000");
    EXPECT_EQ(display(inst.id(), ix("Direction")), "Left");
    // u64 compares all eight bytes of the answer. The effect must answer exactly 1 and the source
    // exactly 0xFFFFFFFF with a zero upper half.
    EXPECT_EQ(u64(module->plugMain(ffgl::kGetInputStatus, 0u, inst.id())), GetParam().effect ? 1u : 0xFFFFFFFFull);
}

TEST_P(InstanceTest, ValuesTravelUnscaledAndUnclamped) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const uint32_t speed = ix("Speed");
    // Accepted and read back unchanged, so values go through with neither scaling nor clamping to
    // a range.
    EXPECT_EQ(inst.setFloat(speed, 1e30f), 0u);
    EXPECT_FLOAT_EQ(getFloat(inst.id(), speed), 1e30f);
    // A known finite value comes first so that each refused non-finite set can be seen to leave it
    // in place.
    EXPECT_EQ(inst.setFloat(speed, 123.0f), 0u);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(inst.setFloat(speed, bad), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(getFloat(inst.id(), speed), 123.0f);
    }
    // Display formats: integers round halves away from zero; options show their names.
    struct Case { const char* name; float value; const char* shown; };
    // Worked values: Tiles 12.5 gives "13" and -2.5 gives "-3", halves going away from zero, while
    // 1e30 shows as 2147483647, the largest 32-bit int. Direction 2.4 rounds to "Up" and 2.5 to
    // "Down". Out-of-range choices show the nearest end: -7 gives "Left" and 99 gives "Down".
    const Case cases[] = {
        {"Tiles", 12.5f, "13"},      {"Tiles", -2.5f, "-3"},         {"Tiles", 1e30f, "2147483647"},
        {"Gap", 0.35f, "0.350"},     {"Direction", 2.5f, "Down"},    {"Direction", 2.4f, "Up"},
        {"Direction", -7.0f, "Left"}, {"Direction", 99.0f, "Down"},  {"Lock Aspect", 0.0f, "0.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inst.set(c.name, c.value), 0u);
        EXPECT_EQ(display(inst.id(), ix(c.name)), c.shown) << c.name << " " << c.value;
    }
}

TEST_P(InstanceTest, TextsAreCopiedAndCut) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const uint32_t setup = ix("Setup");
    // 10000 characters, with 'y' at index 8191, the last one of the 8192 kept. A stored text
    // ending in 'y' and 8192 long proves the cut falls exactly there.
    std::string text(10000, 'x');
    text[8191] = 'y';
    EXPECT_EQ(inst.setText("Setup", text.c_str()), 0u);
    // This changes the caller's buffer after the set. The stored text still starts with 'x'.
    text[0] = 'z';  // the plugin holds its own copy
    const std::string stored = getText(inst.id(), setup);
    EXPECT_EQ(stored.size(), 8192u);
    EXPECT_EQ(stored.front(), 'x');
    EXPECT_EQ(stored.back(), 'y');
    // For a text parameter the display answer is the stored text itself.
    EXPECT_EQ(display(inst.id(), setup), stored);
    // A null text is accepted and reads back as an empty string, not as "<null>".
    EXPECT_EQ(inst.setText("Image A", nullptr), 0u);
    EXPECT_EQ(getText(inst.id(), ix("Image A")), "");
}

TEST_P(InstanceTest, BadIndicesOnAnInstance) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    const uint32_t bad = 5000;
    // Out of range: both sets are refused, the get answers all-zero bits (the float 0.0), and
    // display answers an empty text rather than null.
    EXPECT_EQ(inst.setFloat(bad, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(inst.setText(bad, "x"), 0xFFFFFFFFu);
    EXPECT_EQ(u64(module->plugMain(ffgl::kGetParameter, bad, inst.id())), 0u);  // 0.0
    EXPECT_EQ(display(inst.id(), bad), "");
    // Every code that reads a record refuses a null one with kFail. The well-formed time and beat
    // records below succeed.
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetParameter, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kProcessOpenGL, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetTime, nullptr, inst.id())), 0xFFFFFFFFull);
    EXPECT_EQ(u64(module->plugMain(ffgl::kResize, nullptr, inst.id())), 0xFFFFFFFFull);
    double t = 12.5;
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetTime, &t, inst.id())), 0u);
    ffgl::BeatInfo beat{128.0f, 0.5f};
    EXPECT_EQ(u64(module->plugMain(ffgl::kSetBeatInfo, &beat, inst.id())), 0u);
}

// Any order of calls with well-formed records, bad indices among them: each parameter keeps what
// code 8 last gave it (finite floats as sent, texts cut to 8 KiB, null as empty); refused sets and
// every other code leave all of them alone. Instances are neither created nor destroyed here.
TEST_P(InstanceTest, RandomCallsLeaveEveryParameterAsLastSet) {
    Instance inst(*module, 64, 32);
    ASSERT_TRUE(inst.ok());
    // The count and the types are asked without an instance. The held table starts from the
    // instance's own values, so the defaults are the baseline.
    const uint32_t count = u32(module->plugMain(ffgl::kGetNumParameters, 0u, nullptr));
    ASSERT_GT(count, 0u);
    struct Held {
        bool text;
        float value;
        std::string words;
    };
    std::vector<Held> held;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = u32(module->plugMain(ffgl::kGetParameterType, i, nullptr));
        // Text and file parameters are tracked as strings, all others as floats.
        const bool text = type == ffgl::kTypeText || type == ffgl::kTypeFile;
        held.push_back({text, text ? 0.0f : getFloat(inst.id(), i), text ? getText(inst.id(), i) : ""});
    }
    auto heldAsSet = [&](uint32_t i) {
        if (held[i].text) return getText(inst.id(), i) == held[i].words;
        const float now = getFloat(inst.id(), i);
        // Compared bit for bit, so a stored -0.0 must come back with its sign, which a float
        // comparison would let pass as 0.0.
        return std::memcmp(&now, &held[i].value, sizeof now) == 0;  // -0.0 stays -0.0
    };

    // The fixed seed replays the same 10000 calls on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(1234);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -0.0f,
                         std::numeric_limits<float>::denorm_min(), 2.5f, -3.0f};
    std::uniform_real_distribution<float> valueDist(-1e6f, 1e6f);
    char buffer[64];
    for (int step = 0; step < 10000; ++step) {
        // Drawn from count + 8 values. For example, with a count of 20 the index runs from 0 to
        // 27, and 20 to 27 are unknown.
        const uint32_t index = uint32_t(rng() % (count + 8));  // a few past the end
        const bool known = index < count;
        if (rng() % 2 == 0) {
            if (known && held[index].text) {
                // One text in 16 is 8192 to 8291 characters long, to cross the cut; the rest are 0
                // to 39 long.
                std::string words(size_t(rng() % 16 == 0 ? 8192 + rng() % 100 : rng() % 40), char('a' + rng() % 26));
                const bool null = rng() % 8 == 0;
                ASSERT_EQ(inst.setText(index, null ? nullptr : words.c_str()), 0u) << "step " << step;
                // The expectation follows the plugin's rule: null becomes empty, and anything
                // longer than 8192 is cut to 8192.
                words.resize(null ? 0 : std::min<size_t>(words.size(), 8192));
                held[index].words = words;
            } else {
                // Unknown indices also land here and must be refused. -0.0 and denorm_min count as
                // finite, so they are stored like any other value.
                const float value = rng() % 2 == 0 ? odd[rng() % std::size(odd)] : valueDist(rng);
                const bool takes = known && std::isfinite(value);
                ASSERT_EQ(inst.setFloat(index, value), takes ? 0u : 0xFFFFFFFFu) << "step " << step << ", " << value;
                if (takes) held[index].value = value;
            }
        } else {
            // Any other code an instance or the module answers, with a real record where it reads one.
            const uint32_t code = uint32_t(rng() % 61);
            if (code == ffgl::kSetParameter || code == ffgl::kDeinitialise || code == ffgl::kInstantiateGL ||
                code == ffgl::kDeinstantiateGL || code == ffgl::kProcessOpenGL)
                continue;
            // Half the calls go to the module with no instance, to check that those leave the
            // instance's values alone too.
            void* id = (rng() & 1) ? inst.id() : nullptr;
            // The records are rebuilt on each step. The element query's second field runs from 0
            // to 10, and the string query writes into the 64-byte buffer.
            ffgl::ElementQuery eq{index, uint32_t(rng() % 11)};
            ffgl::RangeQuery rq{index, 0, 0};
            ffgl::GetStringQuery gq{index, {buffer, sizeof buffer}};
            ffgl::Viewport vp{0, 0, 64, 32};
            ffgl::BeatInfo beat{120.0f, 0.25f};
            ffgl::HostInfo host{"sweep", "1"};
            double t = 1.0;
            const void* record = nullptr;
            bool readsRecord = false;
            switch (code) {
                case ffgl::kSetTime: record = &t; break;
                case ffgl::kResize: record = &vp; break;
                case ffgl::kGetParameterElementName:
                case ffgl::kGetParameterElementValue:
                case ffgl::kGetFileParameterExtension:
                case ffgl::kGetSeparatorElementIndex: record = &eq; break;
                case ffgl::kSetBeatInfo: record = &beat; break;
                case ffgl::kSetHostInfo: record = &host; break;
                case ffgl::kGetRange: record = &rq; break;
                case ffgl::kGetParamGroup:
                case ffgl::kGetParamDisplayName: record = &gq; break;
                case ffgl::kSetParameterElementValue:
                case ffgl::kGetThumbnail:
                // These three are deliberately given no record, so the module's handling of a
                // missing record is swept as well.
                case ffgl::kGetParameterEvents: readsRecord = true; break;  // given none
                default: break;
            }
            // A code with a record receives its pointer. Every other code receives the index as
            // its value argument.
            if (record != nullptr || readsRecord)
                module->plugMain(code, record, id);
            else
                module->plugMain(code, index, id);
        }
        // Checked after every step: the index just touched, one other drawn at random, and, once
        // the loop ends, all of them.
        if (known) {
            ASSERT_TRUE(heldAsSet(index)) << "parameter " << index << " after step " << step;
        }
        const uint32_t other = uint32_t(rng() % count);
        ASSERT_TRUE(heldAsSet(other)) << "parameter " << other << " after step " << step;
    }
    for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(heldAsSet(i)) << "parameter " << i;
}

// The variable that once switched a module to the host's time, set as a stale shell might
// leave it: it must change nothing now.
constexpr const char* kRetiredClockVariable = "TMZ_HOST_CLOCK";

// Reads the whole target tightly packed, rows from the bottom, so two grabs can be compared byte
// for byte.
std::vector<uint8_t> grab(const Target& target) {
    std::vector<uint8_t> rgba(size_t(target.width) * size_t(target.height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Only our host's request puts an instance on the host's time. With the host's time frozen at
// 0, an instance never asked still takes its own clock's first step (1/60 s): its first frame
// is the asked instance's frame at host time 1/60, not the one at 0.
TEST_P(InstanceTest, OnlyTheRequestPutsAnInstanceOnTheHostsTime) {
    // The retired variable stays set for this test's scope only.
    tmzhost::EnvironmentScope stale(kRetiredClockVariable, "1");
    constexpr int kW = 256, kH = 64;
    Target target(kW, kH);
    InputTexture video(kW, kH, kW, kH, [](int, int, bool) { return std::array<uint8_t, 4>{0, 0, 0, 255}; });
    ffgl::TextureStruct* inputs[1] = {&video.record};
    // The effect gets the all-black video as its one input; the source gets none.
    ffgl::ProcessOpenGLStruct frame{GetParam().effect ? 1u : 0u, GetParam().effect ? inputs : nullptr, target.fbo};
    auto start = [&](Instance& inst) {
        ASSERT_TRUE(inst.ok());
        ASSERT_EQ(inst.set("Tiles", 2), ffgl::kSuccess);
        ASSERT_EQ(inst.set("Speed", 400), ffgl::kSuccess);  // 2 slots a second: 4 px in 1/60 s
    };

    Instance own(*module, kW, kH);
    start(own);
    // Never asked to follow, so host time 0 does not hold this instance: it advances on its own
    // clock.
    ASSERT_EQ(own.processAt(0.0, frame), ffgl::kSuccess);
    const std::vector<uint8_t> ownFirst = grab(target);

    Instance asked(*module, kW, kH);
    start(asked);
    // Asked before its first frame, so every frame this instance draws is on the host's time.
    ASSERT_EQ(asked.followHostTime(), ffgl::kSuccess);
    std::vector<std::vector<uint8_t>> frozen;
    // Three frames at the same frozen time must be identical to each other.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(asked.processAt(0.0, frame), ffgl::kSuccess);
        frozen.push_back(grab(target));
    }
    ASSERT_EQ(asked.processAt(1.0 / 60.0, frame), ffgl::kSuccess);
    const std::vector<uint8_t> askedStep = grab(target);

    EXPECT_TRUE(frozen[1] == frozen[0] && frozen[2] == frozen[0]) << "a frozen host time holds the line";
    EXPECT_FALSE(ownFirst == frozen[0]) << "the stale variable stopped the module's own clock";
    // Only an equal picture shows that the unasked instance's first frame matches the asked
    // instance's frame at host time 1/60.
    EXPECT_TRUE(ownFirst == askedStep) << "1/60 s on either clock is the same picture";
}

// Our export host's question: is a parameter's value still being picked up? Only an instance
// asked to follow the host's time answers; an image slot is pending from its first frame until
// its picture is loaded or has failed (and then says so, and why), "Setup" with "Each Slice"
// until a scan since the question.
TEST_P(InstanceTest, PendingWorkIsAnsweredOnlyOnTheHostsTime) {
    const uint32_t image = ix("Image A"), setup = ix("Setup"), speed = ix("Speed");
    // Named per module: ctest runs the effect's and the source's case side by side.
    const std::string variant = GetParam().effect ? "effect" : "source";
    // Both files live in the temporary directory, named per module so that parallel runs do not
    // collide.
    const std::filesystem::path picture = std::filesystem::temp_directory_path() / ("tmz-pending-red-" + variant + ".tga");
    const std::filesystem::path garbage =
        std::filesystem::temp_directory_path() / ("tmz-pending-garbage-" + variant + ".png");
    {
        // 2x2 uncompressed true-colour TGA, opaque red.
        std::ofstream f(picture, std::ios::binary);
        const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
        f.write(reinterpret_cast<const char*>(header), sizeof header);
        for (int i = 0; i < 4; ++i) f.write("\x00\x00\xff\xff", 4);
        std::ofstream(garbage, std::ios::binary) << "no picture in here";
    }
    // pending reads the answer as a number; failure reads the same kind of call as a text pointer.
    auto pending = [&](void* id, uint32_t index) { return u32(module->plugMain(ffgl::kTmzParameterPending, index, id)); };
    auto failure = [&](void* id, uint32_t index) {
        return static_cast<const char*>(module->plugMain(ffgl::kTmzParameterFailure, index, id).PointerValue);
    };
    tmzhost::EnvironmentScope stale(kRetiredClockVariable, "1");
    // First pass: an instance that was never asked answers kFail and a null reason for every
    // index, valid ones included. Second pass: the same after followHostTime.
    for (const bool optIn : {false, true}) {
        SCOPED_TRACE(optIn ? "host's time" : "own clock");
        Instance inst(*module, 16, 16);
        ASSERT_TRUE(inst.ok());
        if (optIn) {
            ASSERT_EQ(inst.followHostTime(), ffgl::kSuccess);
        }
        Target target(16, 16);
        InputTexture video(16, 16, 16, 16, [](int, int, bool) { return std::array<uint8_t, 4>{0, 0, 0, 255}; });
        ffgl::TextureStruct* inputs[1] = {&video.record};
        ffgl::ProcessOpenGLStruct frame{GetParam().effect ? 1u : 0u, GetParam().effect ? inputs : nullptr, target.fbo};
        if (!optIn) {
            for (const uint32_t index : {image, speed, kNoParam}) {
                EXPECT_EQ(pending(inst.id(), index), ffgl::kFail);
                EXPECT_EQ(failure(inst.id(), index), nullptr);
            }
            continue;
        }
        // Before any image is given: an out-of-range index is refused, and the valid ones report
        // nothing pending and no failure.
        EXPECT_EQ(pending(inst.id(), kNoParam), ffgl::kFail);
        EXPECT_EQ(pending(inst.id(), speed), ffgl::kFalse);
        EXPECT_EQ(pending(inst.id(), image), ffgl::kFalse) << "nothing given yet";
        EXPECT_EQ(pending(inst.id(), setup), ffgl::kFalse) << "Full Output reads no setups";
        for (const uint32_t index : {image, speed, kNoParam}) EXPECT_EQ(failure(inst.id(), index), nullptr);
        // Loaded, unreadable, undecodable, loaded again: each settles, the failures as failed.
        const struct {
            std::string file;
            uint32_t settled;
            const char* reason;  // "" for the decoder's own words
        } cases[] = {
            {picture.u8string(), ffgl::kFalse, nullptr},
            {"/no/such/picture.png", ffgl::kTmzParameterFailed, "cannot read file"},
            {garbage.u8string(), ffgl::kTmzParameterFailed, ""},
            {picture.u8string(), ffgl::kFalse, nullptr},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            ASSERT_EQ(inst.setText(image, c.file.c_str()), ffgl::kSuccess);
            ASSERT_EQ(inst.process(frame), ffgl::kSuccess);
            // The loop keeps drawing frames, 2 ms apart and at most 3000 times, for as long as the
            // answer is kTrue. A slot that never settles then fails the check below.
            for (int frames = 0; frames < 3000 && pending(inst.id(), image) == ffgl::kTrue; ++frames) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ASSERT_EQ(inst.process(frame), ffgl::kSuccess);
            }
            EXPECT_EQ(pending(inst.id(), image), c.settled) << "never settled, or settled otherwise";
            const char* reason = failure(inst.id(), image);
            // If either pointer is null, the pointers themselves are compared, so an expected null
            // needs a null and an unexpected null fails. An empty expected reason accepts any
            // non-empty text.
            if (c.reason == nullptr || reason == nullptr)
                EXPECT_EQ(reason, c.reason);
            else if (*c.reason == '\0')
                EXPECT_STRNE(reason, "");
            else
                EXPECT_STREQ(reason, c.reason);
        }
        ASSERT_EQ(inst.set("Area", 1), ffgl::kSuccess);
        // Checked right after the set, before any frame, so no scan has yet had a chance to start.
        // The loop then polls the same way until it settles.
        EXPECT_EQ(pending(inst.id(), setup), ffgl::kTrue) << "no scan can have begun since the question";
        for (int frames = 0; frames < 3000 && pending(inst.id(), setup) == ffgl::kTrue; ++frames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(inst.process(frame), ffgl::kSuccess);
        }
        EXPECT_EQ(pending(inst.id(), setup), ffgl::kFalse);
    }
    std::filesystem::remove(picture);
    std::filesystem::remove(garbage);
}

// One instantiation per build, named by the build's label.
INSTANTIATE_TEST_SUITE_P(Modules, InstanceTest, ::testing::ValuesIn(builds()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
