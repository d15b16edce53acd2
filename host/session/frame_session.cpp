#include "host/session/frame_session.h"

#include "host/session/gl_targets.h"
#include "host/session/log_sink.h"
#include "host/session/progress.h"
#include "host/session/read_back.h"
#include "host/support/console.h"
#include "host/support/numbers.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <thread>

namespace tmzhost {

namespace {

constexpr float kBeatsPerMinute = 120.0f;
constexpr uint32_t kSampleRate = 48000;
// Loading that takes longer than this is worth a note.
constexpr double kSlowReadySeconds = 2.0;

// Runs the instance part of a render once the module is described and the context is current.
// Every step that fails says why in failure() and returns false; the caller says it once.
class Session {
public:
    Session(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
            std::ostream& err, bool terminal)
        : module_(module), info_(info), options_(options), writer_(writer), err_(err), terminal_(terminal),
          target_(options.width, options.height) {}

    ~Session() {
        if (inputTexture_ != 0) glDeleteTextures(1, &inputTexture_);
        if (instance_ != nullptr) module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    bool run(const Image* picture, const std::vector<ParamValue>& values) {
        values_ = &values;
        const int passes = writer_.passes();
        sample_ = sampleOfLoop(writer_.sampleSize(), options_.frames);
        Progress progress(err_, uint32_t(passes - 1) * uint32_t(sample_.size()) + options_.frames, terminal_);
        progress_ = &progress;
        bool ok = makeInput(picture);
        for (int pass = 0; ok && pass < passes; ++pass) ok = renderPass(pass, passes);
        progress_ = nullptr;
        return ok;
    }

    // Deinstantiates; false when the module says it failed.
    bool finish() {
        if (instance_ == nullptr) return true;
        const bool ok = module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_).UIntValue == ffgl::kSuccess;
        instance_ = nullptr;
        return ok || fail("the module failed to deinstantiate");
    }

    const std::string& failure() const { return failure_; }

private:
    bool fail(const std::string& why) {
        if (failure_.empty()) failure_ = why;
        return false;
    }

    void note(const std::string& text) {
        if (progress_ != nullptr) progress_->close();
        err_ << "note: " << text << "\n";
    }

    // A new instance with the parameters set (the one before, if any, deinstantiated).
    bool instantiate() {
        if (!finish()) return false;
        const ffgl::Viewport viewport{0, 0, options_.width, options_.height};
        const ffgl::FFMixed made = module_.plugMain(ffgl::kInstantiateGL, &viewport);
        if (isFailPointer(made))
            return fail("the module refused to instantiate at " + std::to_string(options_.width) + "x" +
                        std::to_string(options_.height));
        instance_ = made.PointerValue;
        // Frame k then shows exactly the state at k / fps, however long a frame takes to draw.
        if (module_.plugMain(ffgl::kTmzFollowHostTime, 0u, instance_).UIntValue != ffgl::kSuccess && !saidOwnClock_) {
            note("the module does not follow the host's time; its frames move on its own clock");
            saidOwnClock_ = true;
        }
        const ffgl::HostInfo host{"logotrain-host", "1.0"};
        module_.plugMain(ffgl::kSetHostInfo, &host, instance_);
        module_.plugMain(ffgl::kSetSampleRate, kSampleRate, instance_);
        for (const ParamValue& v : *values_) {
            ffgl::SetParameterStruct set{};
            set.parameterNumber = v.index;
            if (v.isText) {
                set.newParameterValue.PointerValue = const_cast<char*>(v.text.c_str());
            } else {
                set.newParameterValue = ffgl::fromFloat(v.number);
            }
            if (module_.plugMain(ffgl::kSetParameter, &set, instance_).UIntValue != ffgl::kSuccess)
                return fail("the module refused the value of parameter '" + info_.params[v.index].name.value + "'");
        }
        return true;
    }

    bool makeInput(const Image* picture) {
        if (picture != nullptr) {
            const uint32_t hw = options_.hardwareWidth != 0 ? options_.hardwareWidth : picture->width;
            const uint32_t hh = options_.hardwareHeight != 0 ? options_.hardwareHeight : picture->height;
            const std::vector<uint8_t> rows = textureRows(*picture, hw, hh);
            inputTexture_ = makeHostTexture(hw, hh, rows.data());
            input_ = ffgl::TextureStruct{picture->width, picture->height, hw, hh, inputTexture_};
            inputs_[0] = inputs_[1] = &input_;
            const uint32_t count = info_.capMaxInputs.value >= 2 ? 2u : 1u;
            frame_.numInputTextures = count;
            frame_.inputTextures = inputs_;
        }
        frame_.HostFBO = target_.id();
        if (target_.status() != GL_FRAMEBUFFER_COMPLETE) {
            std::ostringstream status;
            status << std::hex << target_.status();
            return fail("the host framebuffer is incomplete (0x" + status.str() + ")");
        }
        return glGetError() == GL_NO_ERROR || fail("OpenGL error while creating the host textures");
    }

    // One draw at `seconds` on the host's timeline, which the module follows exactly.
    bool draw(double seconds) {
        if (interruptSignal() != 0) return fail("interrupted");
        target_.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        module_.plugMain(ffgl::kSetTime, &seconds, instance_);
        const double bars = seconds * kBeatsPerMinute / 60.0 / 4.0;
        const ffgl::BeatInfo beat{kBeatsPerMinute, static_cast<float>(bars - std::floor(bars))};
        module_.plugMain(ffgl::kSetBeatInfo, &beat, instance_);
        return module_.plugMain(ffgl::kProcessOpenGL, &frame_, instance_).UIntValue == ffgl::kSuccess;
    }

    // The parameters whose values the module is still picking up; empty when it does not say.
    std::vector<std::string> pending() const {
        std::vector<std::string> names;
        for (const ParamInfo& p : info_.params) {
            const uint32_t answer = module_.plugMain(ffgl::kTmzParameterPending, p.index, instance_).UIntValue;
            if (answer == ffgl::kFail) return {};  // a module without the question
            if (answer == ffgl::kTrue) names.push_back(p.name.value);
        }
        return names;
    }

    // Holds the time at 0 and draws until the module has picked up everything it was given (and
    // for --warmup at least), so that frame 0 shows it: pictures upload over several draws.
    bool waitUntilReady() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        bool said = false;
        for (;;) {
            if (!draw(0.0)) return fail("the module failed to draw while it was loading");
            const std::vector<std::string> names = pending();
            const double waited = std::chrono::duration<double>(Clock::now() - start).count();
            if (names.empty() && waited >= options_.warmupSeconds) break;
            std::string list;
            for (const std::string& n : names) list += (list.empty() ? "'" : ", '") + n + "'";
            if (!names.empty() && waited > options_.readyTimeoutSeconds)
                return fail("the module still loads " + list + " after " + numberText(options_.readyTimeoutSeconds) +
                            " s (--ready-timeout): a picture or setup that never arrives?");
            if (!names.empty() && !said && waited >= kSlowReadySeconds) {
                note("waiting for the module to load " + list + " before frame 0");
                said = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the worker needs the core more
        }
        return picturesLoaded();
    }

    // Once every slot has settled, the module says which pictures it could not take up, and
    // why: a badge in place of a logo is a failed export unless --allow-missing asks for it.
    bool picturesLoaded() {
        std::string list;
        size_t count = 0;
        for (const ParamInfo& p : info_.params) {
            const uint32_t answer = module_.plugMain(ffgl::kTmzParameterPending, p.index, instance_).UIntValue;
            if (answer != ffgl::kTmzParameterFailed) continue;
            const ffgl::FFMixed why = module_.plugMain(ffgl::kTmzParameterFailure, p.index, instance_);
            const char* reason = static_cast<const char*>(why.PointerValue);
            list += (list.empty() ? "'" : "; '") + givenText(p.index) + "': " +
                    (reason != nullptr && !isFailPointer(why) ? reason : "not loaded");
            ++count;
        }
        if (count == 0) return true;
        if (options_.allowMissing) {
            if (!saidMissing_) note("the module draws its badge for " + list + " (--allow-missing)");
            saidMissing_ = true;
            return true;
        }
        return fail(std::string("cannot load picture") + (count > 1 ? "s " : " ") + list +
                    " (--allow-missing draws the module's badge instead)");
    }

    // The text last given to a parameter.
    std::string givenText(uint32_t index) const {
        std::string text;
        for (const ParamValue& v : *values_)
            if (v.index == index && v.isText) text = v.text;
        return text;
    }

    // One pass from a new instance, so that the module's motion starts again at time 0: a pass
    // before the last draws the writer's sample of the frames, the last every frame. Frame k is
    // read back while k + 1 and k + 2 draw, and written on the writer's thread.
    bool renderPass(int pass, int passes) {
        std::string error;
        if (pass > 0 && !writer_.endPass(error)) return fail(error);
        if (!instantiate() || !waitUntilReady()) return false;
        if (pass == 0) started_ = Clock::now();
        const bool last = pass + 1 == passes;
        const uint32_t count = last ? options_.frames : uint32_t(sample_.size());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = last ? i : sample_[i];
            if (i > 0 && options_.testFrameDelaySeconds > 0.0)
                std::this_thread::sleep_for(std::chrono::duration<double>(options_.testFrameDelaySeconds));
            if (!draw(k / options_.fps)) return fail("the module failed to draw frame " + std::to_string(k));
            if (ring_.full() && !writeOldest()) return false;
            if (!ring_.start(target_.id())) return fail("OpenGL error while reading a frame back");
        }
        while (!ring_.empty())
            if (!writeOldest()) return false;
        return true;
    }

    bool writeOldest() {
        if (!ring_.collect(result_)) return fail("OpenGL error while reading a frame back");
        std::string error;
        if (!writer_.write(result_, error)) return fail(error);
        progress_->update(++written_, std::chrono::duration<double>(Clock::now() - started_).count());
        return true;
    }

    using Clock = std::chrono::steady_clock;
    const Module& module_;
    const ModuleInfo& info_;
    const SessionOptions& options_;
    FrameWriter& writer_;
    std::ostream& err_;
    bool terminal_;
    HostFramebuffer target_;
    ReadBackRing ring_{options_.width, options_.height};
    GLuint inputTexture_ = 0;
    ffgl::TextureStruct input_{};
    ffgl::TextureStruct* inputs_[2] = {nullptr, nullptr};
    ffgl::ProcessOpenGLStruct frame_{};
    void* instance_ = nullptr;
    const std::vector<ParamValue>* values_ = nullptr;
    std::vector<uint32_t> sample_;  // the frames of a pass before the last
    Progress* progress_ = nullptr;  // while run() draws
    Clock::time_point started_;
    uint32_t written_ = 0;
    Image result_;
    std::string failure_;
    bool saidOwnClock_ = false;
    bool saidMissing_ = false;
};

}  // namespace

std::vector<uint32_t> sampleOfLoop(uint32_t size, uint32_t frames) {
    std::vector<uint32_t> sample;
    if (size >= frames) {
        for (uint32_t k = 0; k < frames; ++k) sample.push_back(k);
        return sample;
    }
    // Frame 0, then steps of the golden ratio around the loop: each new frame falls in the
    // widest gap left, at every period that divides the loop.
    const double step = (std::sqrt(5.0) - 1.0) / 2.0;
    for (uint32_t i = 0; i < size; ++i) {
        const double at = i * step - std::floor(i * step);
        sample.push_back(std::min(frames - 1, static_cast<uint32_t>(at * frames)));
    }
    // Frames that met are told apart by moving the later ones on (and back from the end).
    std::sort(sample.begin(), sample.end());
    for (size_t j = 1; j < size; ++j) sample[j] = std::max(sample[j], sample[j - 1] + 1);
    for (size_t j = size; j-- > 0;) sample[j] = std::min(sample[j], frames - uint32_t(size - j));
    return sample;
}

bool renderSession(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
                   const Image* picture, const std::vector<ParamValue>& values, std::ostream& err, bool terminal) {
    Session session(module, info, options, writer, err, terminal);
    bool ok = session.run(picture, values);
    ok = session.finish() && ok;
    // An interrupt is said once by the command, not as the error it caused here.
    if (!ok && interruptSignal() == 0) err << "error: " << session.failure() << "\n";
    return ok;
}

}  // namespace tmzhost
