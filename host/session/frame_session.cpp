#include "host/session/frame_session.h"

#include "host/session/gl_targets.h"
#include "host/session/log_sink.h"
#include "host/session/progress.h"
#include "host/session/read_back.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

namespace tmzhost {

namespace {

constexpr float kBeatsPerMinute = 120.0f;
constexpr uint32_t kSampleRate = 48000;
// Loading that takes longer than this is worth a note.
constexpr double kSlowReadySeconds = 2.0;

// Runs the instance part of a render once the module is described and the context is current.
class Session {
public:
    Session(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
            std::ostream& err, bool terminal)
        : module_(module), info_(info), options_(options), writer_(writer), err_(err), terminal_(terminal),
          target_(options.width, options.height) {}

    ~Session() {
        if (inputTexture_ != 0) glDeleteTextures(1, &inputTexture_);
        if (instance_ != nullptr) module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_);
    }

    bool run(const Image* picture, const std::vector<ParamValue>& values) {
        if (!makeInput(picture)) return false;
        values_ = &values;
        return instantiate() && renderFrames();
    }

    bool finish() {
        if (instance_ == nullptr) return true;
        const bool ok = module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_).UIntValue == ffgl::kSuccess;
        instance_ = nullptr;
        if (!ok) err_ << "error: the module failed to deinstantiate\n";
        return ok;
    }

private:
    // A new instance with the parameters set (the one before, if any, deinstantiated).
    bool instantiate() {
        if (!finish()) return false;
        const ffgl::Viewport viewport{0, 0, options_.width, options_.height};
        const ffgl::FFMixed made = module_.plugMain(ffgl::kInstantiateGL, &viewport);
        if (isFailPointer(made)) {
            err_ << "error: the module refused to instantiate at " << options_.width << "x" << options_.height
                 << "\n";
            return false;
        }
        instance_ = made.PointerValue;
        // Frame k then shows exactly the state at k / fps, however long a frame takes to draw.
        if (module_.plugMain(ffgl::kTmzFollowHostTime, 0u, instance_).UIntValue != ffgl::kSuccess)
            err_ << "note: the module does not follow the host's time; its frames move on its own clock\n";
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
            if (module_.plugMain(ffgl::kSetParameter, &set, instance_).UIntValue != ffgl::kSuccess) {
                err_ << "error: the module refused the value of parameter '"
                     << info_.params[v.index].name.value << "'\n";
                return false;
            }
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
            err_ << "error: the host framebuffer is incomplete (0x" << std::hex << target_.status() << std::dec
                 << ")\n";
            return false;
        }
        return glGetError() == GL_NO_ERROR || reportGlError("creating the host textures");
    }

    bool reportGlError(const char* what) {
        err_ << "error: OpenGL error while " << what << "\n";
        return false;
    }

    // One draw at `seconds` on the host's timeline, which the module follows exactly.
    bool draw(double seconds) {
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
            if (!draw(0.0)) {
                err_ << "error: the module failed to draw while it was loading\n";
                return false;
            }
            const std::vector<std::string> names = pending();
            const double waited = std::chrono::duration<double>(Clock::now() - start).count();
            if (names.empty() && waited >= options_.warmupSeconds) break;
            std::string list;
            for (const std::string& n : names) list += (list.empty() ? "'" : ", '") + n + "'";
            if (!names.empty() && waited > options_.readyTimeoutSeconds) {
                err_ << "error: the module still loads " << list << " after " << options_.readyTimeoutSeconds
                     << " s (--ready-timeout): a picture or setup that never arrives?\n";
                return false;
            }
            if (!names.empty() && !said && waited >= kSlowReadySeconds) {
                err_ << "note: waiting for the module to load " << list << " before frame 0\n";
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
            err_ << "note: the module draws its badge for " << list << " (--allow-missing)\n";
            return true;
        }
        err_ << "error: cannot load picture" << (count > 1 ? "s " : " ") << list
             << " (--allow-missing draws the module's badge instead)\n";
        return false;
    }

    // The text last given to a parameter.
    std::string givenText(uint32_t index) const {
        std::string text;
        for (const ParamValue& v : *values_)
            if (v.index == index && v.isText) text = v.text;
        return text;
    }

    bool renderFrames() {
        if (!waitUntilReady()) return false;
        using Clock = std::chrono::steady_clock;
        ReadBackRing ring(options_.width, options_.height);
        // A writer of two passes sees every frame twice: the frames are on the host's time.
        const int passes = writer_.passes();
        Progress progress(err_, options_.frames * uint32_t(passes), terminal_);
        const Clock::time_point first = Clock::now();
        uint32_t written = 0;
        Image result;
        // Frame k is read back while k + 1 and k + 2 draw, and written on the writer's thread.
        auto writeOldest = [&]() {
            if (!ring.collect(result)) {
                progress.close();
                return reportGlError("reading a frame back");
            }
            std::string error;
            if (!writer_.write(result, error)) {
                progress.close();
                err_ << "error: " << error << "\n";
                return false;
            }
            ++written;
            progress.update(written, std::chrono::duration<double>(Clock::now() - first).count());
            return true;
        };
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0) {
                std::string error;
                if (!writer_.endPass(error)) {
                    progress.close();
                    err_ << "error: " << error << "\n";
                    return false;
                }
                // A new instance, so that the module's motion starts again at time 0 rather than
                // going on from the end of the last pass.
                if (!instantiate() || !waitUntilReady()) {
                    progress.close();
                    return false;
                }
            }
            for (uint32_t k = 0; k < options_.frames; ++k) {
                if (k > 0 && options_.testFrameDelaySeconds > 0.0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(options_.testFrameDelaySeconds));
                if (!draw(k / options_.fps)) {
                    progress.close();
                    err_ << "error: the module failed to draw frame " << k << "\n";
                    return false;
                }
                if (ring.full() && !writeOldest()) return false;
                if (!ring.start(target_.id())) {
                    progress.close();
                    return reportGlError("reading a frame back");
                }
            }
            while (!ring.empty())
                if (!writeOldest()) return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    const Module& module_;
    const ModuleInfo& info_;
    const SessionOptions& options_;
    FrameWriter& writer_;
    std::ostream& err_;
    bool terminal_;
    HostFramebuffer target_;
    GLuint inputTexture_ = 0;
    ffgl::TextureStruct input_{};
    ffgl::TextureStruct* inputs_[2] = {nullptr, nullptr};
    ffgl::ProcessOpenGLStruct frame_{};
    void* instance_ = nullptr;
    const std::vector<ParamValue>* values_ = nullptr;
};

}  // namespace

bool renderSession(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
                   const Image* picture, const std::vector<ParamValue>& values, std::ostream& err, bool terminal) {
    Session session(module, info, options, writer, err, terminal);
    const bool ok = session.run(picture, values);
    return session.finish() && ok;
}

}  // namespace tmzhost
