/*
 * Renders a module's frames into a file or folder. runRender loads and describes the module,
 * resolves the given settings and plans the length. It then prepares the input picture, a queued
 * writer and a GL context, and hands over to Session. Session instantiates the module against a
 * host framebuffer, applies the parameter values and draws on a wall-clock schedule, reading each
 * kept frame back and passing it to the writer. Declaration order carries the teardown: the
 * session's GL objects and instance go before the context, and deinitialisation comes before the
 * module is unloaded.
 */
#include "host/console.h"
#include "host/describe.h"
#include "host/gl_context.h"
#include "host/image.h"
#include "host/image_io.h"
#include "host/log_sink.h"
#include "host/loop_plan.h"
#include "host/module.h"
#include "host/pacing.h"
#include "host/progress.h"
#include "host/settings.h"
#include "host/tool.h"
#include "host/writer.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <thread>

namespace tmzhost {

namespace {

// Fixed tempo for the beat info: at 120 per minute a bar of four beats lasts 2 s.
constexpr float kBeatsPerMinute = 120.0f;
// Only passed to the module through kSetSampleRate; nothing here produces audio.
constexpr uint32_t kSampleRate = 48000;
// Frames waiting for the writer; more makes drawing wait (and frames late).
constexpr size_t kMaxQueuedBytes = size_t(256) << 20;

// Says on `err` why `folder` cannot stand in for the Documents folder, or notes that the
// module will find nothing there (the user may have named a host folder itself).
bool checkDocumentsFolder(const std::string& folder, std::ostream& err) {
    namespace fs = std::filesystem;
    // The error_code overloads keep a bad path from throwing; a failed query reads as false.
    std::error_code ec;
    const fs::path path = fs::u8path(folder);
    if (fs::is_directory(path, ec)) {
        // Only a note: the folder is still accepted, since the user may have pointed at one of
        // these host folders itself.
        if (!fs::is_directory(path / "Resolume Arena", ec) && !fs::is_directory(path / "Resolume Avenue", ec))
            err << "note: documents folder '" << folder
                << "' holds neither 'Resolume Arena' nor 'Resolume Avenue'\n";
        return true;
    }
    // An existing path that is not a directory and a missing path get different messages, and both
    // refuse the folder.
    if (fs::exists(path, ec))
        err << "error: documents folder '" << folder << "' is not a folder\n";
    else
        err << "error: documents folder not found: '" << folder << "'\n";
    return false;
}

// Instantiation reports failure either as a null pointer or as the kFail bit pattern in the
// pointer field, so both must be tested.
bool isFailPointer(const ffgl::FFMixed& m) {
    const auto bits = reinterpret_cast<uintptr_t>(m.PointerValue);
    return bits == 0 || bits == ffgl::kFail;
}

// The host's GL objects: the picture it feeds an effect and the framebuffer the module draws into.
struct HostTargets {
    GLuint inputTexture = 0;
    GLuint colourTexture = 0;
    GLuint framebuffer = 0;

    // A handle of 0 means it was never made, so a half-built set is torn down safely. Deletion
    // runs in reverse order of creation and needs the GL context still current.
    ~HostTargets() {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        if (colourTexture != 0) glDeleteTextures(1, &colourTexture);
        if (inputTexture != 0) glDeleteTextures(1, &inputTexture);
    }
};

// Makes a linear-filtered, edge-clamped RGBA8 texture on unit 0 and unbinds it afterwards. With
// null `pixels` the storage is allocated but left undefined, which suits a render target.
GLuint makeTexture(uint32_t width, uint32_t height, const void* pixels) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // RGBA8 rows are always a multiple of 4 bytes, so 4-byte unpack alignment never pads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Runs the instance part of a render once the module is described and the context is current.
class Session {
public:
    Session(const Module& module, const ModuleInfo& info, const RenderOptions& options, FrameWriter& writer,
            std::ostream& err, bool terminal)
        : module_(module), info_(info), options_(options), writer_(writer), err_(err), terminal_(terminal) {}

    // Reached only when finish was not called or run failed midway; finish clears instance_ so the
    // module is not deinstantiated twice.
    ~Session() {
        if (instance_ != nullptr) module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_);
    }

    // Steps must run in this order: targets first, because the instance is made while the context
    // is current; then host info and sample rate; then parameters; then drawing. Any refusal stops
    // the render with a message on err_.
    bool run(const Image* picture, const std::vector<ParamValue>& values) {
        if (!makeTargets(picture)) return false;
        const ffgl::Viewport viewport{0, 0, options_.width, options_.height};
        const ffgl::FFMixed made = module_.plugMain(ffgl::kInstantiateGL, &viewport);
        if (isFailPointer(made)) {
            err_ << "error: the module refused to instantiate at " << options_.width << "x" << options_.height
                 << "\n";
            return false;
        }
        instance_ = made.PointerValue;
        const ffgl::HostInfo host{"logotrain-host", "1.0"};
        module_.plugMain(ffgl::kSetHostInfo, &host, instance_);
        module_.plugMain(ffgl::kSetSampleRate, kSampleRate, instance_);
        for (const ParamValue& v : values) {
            ffgl::SetParameterStruct set{};
            set.parameterNumber = v.index;
            if (v.isText) {
                // The module gets a pointer into the ParamValue's own string, which stays alive
                // for the whole call because `values` outlives run.
                set.newParameterValue.PointerValue = const_cast<char*>(v.text.c_str());
            } else {
                set.newParameterValue = ffgl::fromFloat(v.number);
            }
            // Parameters are applied in the order given, so a later value for the same index
            // overrides an earlier one.
            if (module_.plugMain(ffgl::kSetParameter, &set, instance_).UIntValue != ffgl::kSuccess) {
                err_ << "error: the module refused the value of parameter '"
                     << info_.params[v.index].name.value << "'\n";
                return false;
            }
        }
        return renderFrames(picture);
    }

    // Returns true when there is no instance, so it can follow a run that failed before
    // instantiating.
    bool finish() {
        if (instance_ == nullptr) return true;
        const bool ok = module_.plugMain(ffgl::kDeinstantiateGL, 0u, instance_).UIntValue == ffgl::kSuccess;
        instance_ = nullptr;
        if (!ok) err_ << "error: the module failed to deinstantiate\n";
        return ok;
    }

private:
    bool makeTargets(const Image* picture) {
        if (picture != nullptr) {
            // A hardware size of 0 means the texture is exactly the picture's size. A larger one
            // pads the texture, and the TextureStruct carries both sizes so the module can scale
            // its coordinates.
            const uint32_t hw = options_.hardwareWidth != 0 ? options_.hardwareWidth : picture->width;
            const uint32_t hh = options_.hardwareHeight != 0 ? options_.hardwareHeight : picture->height;
            const std::vector<uint8_t> rows = textureRows(*picture, hw, hh);
            t_.inputTexture = makeTexture(hw, hh, rows.data());
            input_ = ffgl::TextureStruct{picture->width, picture->height, hw, hh, t_.inputTexture};
        }
        // The colour target always has the export's size, whatever the input picture is.
        t_.colourTexture = makeTexture(options_.width, options_.height, nullptr);
        glGenFramebuffers(1, &t_.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t_.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t_.colourTexture, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            err_ << "error: the host framebuffer is incomplete (0x" << std::hex << status << std::dec << ")\n";
            return false;
        }
        // Drains the GL error flag here so that a leftover error is not blamed on a later
        // read-back.
        return glGetError() == GL_NO_ERROR || reportGlError("creating the host textures");
    }

    bool reportGlError(const char* what) {
        err_ << "error: OpenGL error while " << what << "\n";
        return false;
    }

    bool renderFrames(const Image* picture) {
        // Both slots point at the same picture: a module taking two inputs gets it twice, and one
        // taking one input sees only the first.
        ffgl::TextureStruct* inputs[2] = {&input_, &input_};
        const uint32_t inputCount =
            picture == nullptr ? 0 : (info_.capMaxInputs.value >= 2 ? 2u : 1u);
        ffgl::ProcessOpenGLStruct frame{};
        frame.numInputTextures = inputCount;
        frame.inputTextures = inputCount > 0 ? inputs : nullptr;
        frame.HostFBO = t_.framebuffer;

        using Clock = std::chrono::steady_clock;
        // The schedule may contain more draws than frames (warm-up draws before frame 0).
        // keptFrame maps a draw to its output index, or to a negative number for a draw that is
        // not kept.
        const Schedule schedule(options_.fps, options_.frames, options_.warmupSeconds);
        Pacer pacer(schedule);
        Progress progress(err_, options_.frames, terminal_);
        const Clock::time_point origin = Clock::now();
        auto since = [origin] { return std::chrono::duration<double>(Clock::now() - origin).count(); };
        double firstFrame = 0.0;
        for (uint32_t d = 0; d < schedule.draws(); ++d) {
            // To the wall clock's target, not a frame time after the last draw: the module's own
            // clock then covers exactly the loop's length.
            std::this_thread::sleep_until(origin + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(pacer.due(d))));
            const double now = since();
            // The pacer may skip a draw that is already too late. It is neither drawn nor counted,
            // and its lateness ends up in the warning after the loop.
            if (!pacer.shouldDraw(d, now)) continue;
            pacer.started(d, now);
            glBindFramebuffer(GL_FRAMEBUFFER, t_.framebuffer);
            glViewport(0, 0, static_cast<GLsizei>(options_.width), static_cast<GLsizei>(options_.height));
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // The module's time is the scheduled time, not the measured one, so frame n always
            // sees n / fps plus the schedule's offset however late it ran.
            const double seconds = schedule.due(d);
            module_.plugMain(ffgl::kSetTime, &seconds, instance_);
            // Bar phase from time: at 3 s, 3 × 120 / 60 = 6 beats, 6 / 4 = 1.5 bars, so the phase
            // passed is 0.5.
            const double bars = seconds * kBeatsPerMinute / 60.0 / 4.0;
            const ffgl::BeatInfo beat{kBeatsPerMinute, static_cast<float>(bars - std::floor(bars))};
            module_.plugMain(ffgl::kSetBeatInfo, &beat, instance_);
            const int64_t kept = schedule.keptFrame(d);
            if (module_.plugMain(ffgl::kProcessOpenGL, &frame, instance_).UIntValue != ffgl::kSuccess) {
                progress.close();
                err_ << "error: the module failed to draw"
                     << (kept >= 0 ? " frame " + std::to_string(kept) : std::string()) << "\n";
                return false;
            }
            // Warm-up draws are finished on the GPU and timed, but never read back or written.
            if (kept < 0) {
                glFinish();  // its cost is paid now, not by the next frame's read-back
                pacer.finished(since());
                continue;
            }
            // Progress is measured from the wall time of frame 0, so warm-up does not count toward
            // the rate it shows.
            if (kept == 0) firstFrame = now;
            Image result;
            result.width = options_.width;
            result.height = options_.height;
            result.rgba.resize(size_t(result.width) * result.height * 4);
            glBindFramebuffer(GL_FRAMEBUFFER, t_.framebuffer);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, static_cast<GLsizei>(options_.width), static_cast<GLsizei>(options_.height), GL_RGBA,
                         GL_UNSIGNED_BYTE, result.rgba.data());
            if (glGetError() != GL_NO_ERROR) {
                progress.close();
                return reportGlError("reading the frame back");
            }
            pacer.finished(since());
            // glReadPixels returns the bottom row first; flipping puts the top row first for the
            // writer.
            flipRows(result.rgba, result.width, result.height);
            std::string error;
            if (!writer_.write(result, error)) {
                progress.close();
                err_ << "error: " << error << "\n";
                return false;
            }
            // kept + 1 is the number of frames written so far, e.g. 1 after frame 0.
            progress.update(static_cast<uint32_t>(kept) + 1, since() - firstFrame);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        progress.close();
        // A non-empty result means draws ran late or were skipped, which can break a byte-for-byte
        // loop.
        const std::string late = pacer.warning("the loop may show a seam");
        if (!late.empty()) err_ << late << "\n";
        return true;
    }

    const Module& module_;
    const ModuleInfo& info_;
    const RenderOptions& options_;
    FrameWriter& writer_;
    std::ostream& err_;
    bool terminal_;
    HostTargets t_;
    ffgl::TextureStruct input_{};
    void* instance_ = nullptr;
};

}  // namespace

int runRender(const std::string& modulePath, const RenderOptions& asked, std::ostream& out, std::ostream& err,
              bool terminal) {
    // A copy, because planExport may change the frame count once the module is described.
    RenderOptions options = asked;  // --seconds auto: the frame count is known once the module is described
    OutputSettings output;
    output.path = options.out;
    output.kind = outputKind(options.out);
    output.width = options.width;
    output.height = options.height;
    output.frames = options.frames;
    output.fps = options.fps;
    output.prefix = options.prefix;
    output.background = options.background;
    // A single PNG file cannot hold a sequence; this is refused before anything is loaded.
    if (output.kind == OutputKind::PngFile && options.frames != 1) {
        err << "error: --out " << options.out << " holds one frame: give --frames 1, or a folder for "
            << options.frames << " frames\n";
        return kExitUsage;
    }

    // Set before the module loads, and put back only after it is gone.
    std::unique_ptr<EnvironmentScope> documents;
    // Declared before the module, so the variable is restored only after the module's destructor
    // has run.
    if (!options.documentsDir.empty()) {
        if (!checkDocumentsFolder(options.documentsDir, err)) return kExitFailure;
        documents = std::make_unique<EnvironmentScope>(kDocumentsVariable, options.documentsDir);
        if (!documents->ok()) {
            err << "error: cannot set " << kDocumentsVariable << " for the module\n";
            return kExitFailure;
        }
    }
    std::unique_ptr<Module> module = loadModuleOrSay(modulePath, err);
    if (!module) return kExitFailure;
    std::string error;
    LogSinkScope logs(*module, err);
    // Declared after the module, so kDeinitialise runs on every return path while the module is
    // still loaded.
    struct Deinitialise {
        const Module& m;
        ~Deinitialise() { m.plugMain(ffgl::kDeinitialise, 0u); }
    } deinitialise{*module};

    ModuleInfo info;
    if (!describe(*module, info, error)) {
        err << "error: " << error << "\n";
        return kExitFailure;
    }
    std::vector<ParamValue> values;
    for (const std::string& s : options.settings) {
        ParamValue v;
        if (!resolveSetting(info, s, v, error)) {
            err << "error: " << error << "\n";
            return kExitUsage;
        }
        values.push_back(v);
    }
    // output.frames is copied again afterwards because --seconds auto sets the frame count only
    // here.
    if (!planExport(info, values, options, out, err)) return kExitUsage;
    output.frames = options.frames;

    // A failed capability query counts as "no input", so the module is then driven as a source.
    const bool takesInput = !info.capMaxInputs.failed && info.capMaxInputs.value > 0;
    Image picture;
    if (takesInput) {
        if (!options.inputFile.empty()) {
            if (!loadImageFile(options.inputFile, picture, error)) {
                err << "error: " << error << "\n";
                return kExitFailure;
            }
        } else {
            picture = makeTestPattern(options.width, options.height);
        }
        // A texture smaller than the picture could not hold it; a hardware size of 0 defers to the
        // picture's own size.
        if ((options.hardwareWidth != 0 && options.hardwareWidth < picture.width) ||
            (options.hardwareHeight != 0 && options.hardwareHeight < picture.height)) {
            err << "error: --hardware-size " << options.hardwareWidth << "x" << options.hardwareHeight
                << " is smaller than the picture (" << picture.width << "x" << picture.height << ")\n";
            return kExitUsage;
        }
    } else if (!options.inputFile.empty() || options.pattern) {
        err << "note: the module takes no input picture; ignoring --input/--pattern\n";
    }

    std::unique_ptr<FrameWriter> writer = openWriter(output, err, error);
    if (!writer) {
        err << "error: " << error << "\n";
        return kExitFailure;
    }
    // Frames go through a queue capped at 256 MiB; at 1920×1080 RGBA (8,294,400 bytes a frame)
    // that is about 32 frames before drawing waits.
    writer = queuedWriter(std::move(writer), kMaxQueuedBytes);
    // Made after the writer and the input are ready, and declared before the session so it
    // outlives the session's GL objects.
    std::unique_ptr<GlContext> context = GlContext::create(error);
    if (!context) {
        err << "error: no OpenGL 4.1 core context: " << error << "\n";
        return kExitFailure;
    }
    out << "OpenGL: " << context->renderer() << "\n";
    bool ok = false;
    {
        Session session(*module, info, options, *writer, err, terminal);
        ok = session.run(takesInput ? &picture : nullptr, values);
        // finish is called even after a failed run, and its result is combined so that either
        // failure fails the render.
        ok = session.finish() && ok;
    }
    if (ok && !writer->finish(error)) {
        err << "error: " << error << "\n";
        ok = false;
    }
    writer.reset();  // on failure: removes what was begun
    if (!ok) return kExitFailure;
    out << "rendered " << options.frames << " frame" << (options.frames == 1 ? "" : "s") << " of " << options.width
        << "x" << options.height << " into " << options.out << "\n";
    return kExitOk;
}

}  // namespace tmzhost
