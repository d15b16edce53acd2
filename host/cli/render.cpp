#include "ffgl/abi.h"
#include "ffgl/host_folders.h"
#include "host/support/console.h"
#include "host/session/describe.h"
#include "host/session/frame_session.h"
#include "host/session/gl_context.h"
#include "host/encode/image.h"
#include "host/encode/image_io.h"
#include "host/session/log_sink.h"
#include "host/plan/loop_plan.h"
#include "host/session/module.h"
#include "host/session/settings.h"
#include "host/cli/tool.h"
#include "host/encode/outputs.h"
#include "host/encode/queued_writer.h"

#include <filesystem>
#include <ostream>

namespace tmzhost {

namespace {

// Frames waiting for the writer; more makes drawing wait. Eight frames of 1920 x 1080.
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;

// Says on `err` why `folder` cannot stand in for the Documents folder, or notes that the
// module will find nothing there (the user may have named a host folder itself).
bool checkDocumentsFolder(const std::string& folder, std::ostream& err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = fs::u8path(folder);
    if (fs::is_directory(path, ec)) {
        bool holdsOne = false;
        for (const char* host : ffgl::kHostAppFolders) holdsOne = holdsOne || fs::is_directory(path / host, ec);
        if (!holdsOne)
            err << "note: documents folder '" << folder << "' holds neither '" << ffgl::kHostAppFolders[0]
                << "' nor '" << ffgl::kHostAppFolders[1] << "'\n";
        return true;
    }
    if (fs::exists(path, ec))
        err << "error: documents folder '" << folder << "' is not a folder\n";
    else
        err << "error: documents folder not found: '" << folder << "'\n";
    return false;
}

// One render command. What it opens are members, released in reverse order however it ends:
// the writer first (an unfinished output removed, its encoder stopped), then the GL context,
// the module (deinitialised) and the Documents variable (put back).
class Render {
public:
    Render(const RenderOptions& options, std::ostream& out, std::ostream& err, bool terminal)
        : options_(options), out_(out), err_(err), terminal_(terminal) {}

    // The exit status.
    int run(const std::string& modulePath) {
        const bool ok = checkOutput() && load(modulePath) && resolveSettings() &&
                        (planExport(info_, values_, options_, outputKind(options_.out, options_.codec), out_, err_) ||
                         fail(kExitUsage)) && loadInput() &&
                        openOutput() && draw();
        return ok ? kExitOk : status_;
    }

private:
    // Says `message` (unless an interrupt caused it: that is said once, at the end).
    bool fail(int status, const std::string& message = std::string()) {
        status_ = status;
        if (!message.empty() && interruptSignal() == 0) err_ << "error: " << message << "\n";
        return false;
    }

    bool checkOutput() {
        if (outputKind(options_.out, options_.codec) != OutputKind::PngFile || options_.frames == 1) return true;
        return fail(kExitUsage, "--out " + options_.out + " holds one frame: give --frames 1, or a folder for " +
                                    std::to_string(options_.frames) + " frames");
    }

    // The module loaded and described, with the Documents variable set first when asked.
    bool load(const std::string& modulePath) {
        if (!options_.documentsDir.empty()) {
            if (!checkDocumentsFolder(options_.documentsDir, err_)) return fail(kExitFailure);
            documents_ = std::make_unique<EnvironmentScope>(ffgl::kDocumentsVariable, options_.documentsDir);
            if (!documents_->ok())
                return fail(kExitFailure, std::string("cannot set ") + ffgl::kDocumentsVariable + " for the module");
        }
        module_ = loadModuleOrSay(modulePath, err_);
        if (!module_) return fail(kExitFailure);
        logs_ = std::make_unique<LogSinkScope>(*module_, err_);
        deinitialise_.module = module_.get();
        std::string error;
        return describe(*module_, info_, error) || fail(kExitFailure, error);
    }

    bool resolveSettings() {
        std::string error;
        for (const std::string& s : options_.settings) {
            values_.emplace_back();
            if (!resolveSetting(info_, s, values_.back(), error)) return fail(kExitUsage, error);
        }
        return true;
    }

    // The effect's input: the picture file, or the built-in pattern.
    bool loadInput() {
        takesInput_ = !info_.capMaxInputs.failed && info_.capMaxInputs.value > 0;
        if (!takesInput_) {
            if (!options_.inputFile.empty() || options_.pattern)
                err_ << "note: the module takes no input picture; ignoring --input/--pattern\n";
            return true;
        }
        std::string error;
        if (options_.inputFile.empty())
            picture_ = makeTestPattern(options_.width, options_.height);
        else if (!loadImageFile(options_.inputFile, picture_, error))
            return fail(kExitFailure, error);
        if ((options_.hardwareWidth != 0 && options_.hardwareWidth < picture_.width) ||
            (options_.hardwareHeight != 0 && options_.hardwareHeight < picture_.height))
            return fail(kExitUsage, "--hardware-size " + std::to_string(options_.hardwareWidth) + "x" +
                                        std::to_string(options_.hardwareHeight) + " is smaller than the picture (" +
                                        std::to_string(picture_.width) + "x" + std::to_string(picture_.height) + ")");
        return true;
    }

    bool openOutput() {
        const OutputSettings output{options_, options_.out, outputKind(options_.out, options_.codec), options_.prefix,
                                    options_.background};
        std::string error;
        writer_ = openWriter(output, err_, error);
        if (!writer_) return fail(kExitFailure, error);
        writer_ = queuedWriter(std::move(writer_), kMaxQueuedBytes);
        return true;
    }

    bool draw() {
        std::string error;
        context_ = GlContext::create(error);
        if (!context_) return fail(kExitFailure, "no OpenGL 4.1 core context: " + error);
        out_ << "OpenGL: " << context_->renderer() << "\n";
        if (!renderSession(*module_, info_, options_, *writer_, takesInput_ ? &picture_ : nullptr, values_, err_,
                           terminal_))
            return fail(kExitFailure);
        if (!writer_->finish(error)) return fail(kExitFailure, error);
        uint32_t width = options_.width, height = options_.height;
        writer_->fileSize(width, height);
        out_ << "rendered " << options_.frames << " frame" << (options_.frames == 1 ? "" : "s") << " of " << width
             << "x" << height;
        if (width != options_.width || height != options_.height)
            out_ << " (" << options_.width << "x" << options_.height << " padded)";
        out_ << " into " << options_.out << "\n";
        return true;
    }

    struct Deinitialise {
        const Module* module = nullptr;
        ~Deinitialise() {
            if (module != nullptr) module->plugMain(ffgl::kDeinitialise, 0u);
        }
    };

    RenderOptions options_;  // --seconds auto: the frame count is known once the module is described
    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    int status_ = kExitFailure;
    ModuleInfo info_;
    std::vector<ParamValue> values_;
    bool takesInput_ = false;
    Image picture_;
    // Set before the module loads, and put back only after it is gone.
    std::unique_ptr<EnvironmentScope> documents_;
    std::unique_ptr<Module> module_;
    std::unique_ptr<LogSinkScope> logs_;
    Deinitialise deinitialise_;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<FrameWriter> writer_;
};

}  // namespace

int runRender(const std::string& modulePath, const RenderOptions& options, std::ostream& out, std::ostream& err,
              bool terminal) {
    InterruptWatch interrupts;
    keepLargeBlocks();
    const int status = Render(options, out, err, terminal).run(modulePath);
    // The render is gone, and with it whatever it left unfinished.
    if (status == kExitOk || interruptSignal() == 0) return status;
    err << "interrupted by " << interruptName() << ": nothing was written to " << options.out << "\n";
    return kExitInterrupted + interruptSignal();
}

}  // namespace tmzhost
