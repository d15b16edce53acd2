/*
 * Runs the host tool's commands. runTool parses the arguments and sends help, info or render to
 * its handler, then returns the exit status. runInfo loads the module through loadModuleOrSay,
 * which reports on `err` why loading failed. It then describes the module and prints the listing,
 * deinitialising the module whether describe succeeds or fails.
 */
#include "host/cli/tool.h"

#include "host/session/describe.h"
#include "host/cli/listing.h"
#include "host/session/log_sink.h"
#include "host/session/module.h"

#include <filesystem>
#include <ostream>

namespace tmzhost {

std::unique_ptr<Module> loadModuleOrSay(const std::string& modulePath, std::ostream& err) {
    std::error_code ec;
    // A missing path is reported as "no such file" before Module::load tries it, so this message
    // does not depend on the loader's own error text.
    if (!std::filesystem::exists(std::filesystem::u8path(modulePath), ec)) {
        err << "error: cannot load module '" << modulePath << "': no such file\n";
        return nullptr;
    }
    std::string error;
    std::unique_ptr<Module> module = Module::load(modulePath, error);
    if (!module) err << "error: cannot load module '" << modulePath << "': " << error << "\n";
    return module;
}

int runInfo(const std::string& modulePath, std::ostream& out, std::ostream& err) {
    std::unique_ptr<Module> module = loadModuleOrSay(modulePath, err);
    if (!module) return kExitFailure;
    std::string error;
    // Set up before describe, so log lines the module writes while it is being queried reach
    // `err`.
    LogSinkScope logs(*module, err);
    ModuleInfo info;
    if (!describe(*module, info, error)) {
        err << "error: " << error << "\n";
        module->plugMain(ffgl::kDeinitialise, 0u);
        return kExitFailure;
    }
    out << formatListing(info);
    out.flush();
    module->plugMain(ffgl::kDeinitialise, 0u);
    return kExitOk;
}

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::string& program,
            bool errIsTerminal) {
    Arguments parsed;
    std::string error;
    if (!parseArguments(args, parsed, error, program)) {
        err << "error: " << error << " (try '" << program << " --help')\n";
        return kExitUsage;
    }
    switch (parsed.command) {
        case Command::Help:
            out << parsed.helpText;
            return kExitOk;
        case Command::Info:
            return runInfo(parsed.module, out, err);
        case Command::Render:
            return runRender(parsed.module, parsed.render, out, err, errIsTerminal);
    }
    // Reached only if the command holds a value outside the three enum cases.
    return kExitUsage;
}

}  // namespace tmzhost
