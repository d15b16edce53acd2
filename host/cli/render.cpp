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

// Frames waiting for the writer; more makes drawing wait.
constexpr size_t kMaxQueuedBytes = size_t(256) << 20;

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

}  // namespace

int runRender(const std::string& modulePath, const RenderOptions& asked, std::ostream& out, std::ostream& err,
              bool terminal) {
    RenderOptions options = asked;  // --seconds auto: the frame count is known once the module is described
    if (outputKind(options.out, options.codec) == OutputKind::PngFile && options.frames != 1) {
        err << "error: --out " << options.out << " holds one frame: give --frames 1, or a folder for "
            << options.frames << " frames\n";
        return kExitUsage;
    }

    // Set before the module loads, and put back only after it is gone.
    std::unique_ptr<EnvironmentScope> documents;
    if (!options.documentsDir.empty()) {
        if (!checkDocumentsFolder(options.documentsDir, err)) return kExitFailure;
        documents = std::make_unique<EnvironmentScope>(ffgl::kDocumentsVariable, options.documentsDir);
        if (!documents->ok()) {
            err << "error: cannot set " << ffgl::kDocumentsVariable << " for the module\n";
            return kExitFailure;
        }
    }
    std::unique_ptr<Module> module = loadModuleOrSay(modulePath, err);
    if (!module) return kExitFailure;
    std::string error;
    LogSinkScope logs(*module, err);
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
    if (!planExport(info, values, options, outputKind(options.out, options.codec), out, err)) return kExitUsage;
    const OutputSettings output{options, options.out, outputKind(options.out, options.codec), options.prefix,
                                options.background};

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
    writer = queuedWriter(std::move(writer), kMaxQueuedBytes);
    std::unique_ptr<GlContext> context = GlContext::create(error);
    if (!context) {
        err << "error: no OpenGL 4.1 core context: " << error << "\n";
        return kExitFailure;
    }
    out << "OpenGL: " << context->renderer() << "\n";
    bool ok = renderSession(*module, info, options, *writer, takesInput ? &picture : nullptr, values, err, terminal);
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
