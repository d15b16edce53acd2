// The host tool's commands, callable in-process so tests can run them without a shell.
#pragma once

#include "host/cli/args.h"
#include "host/session/module.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tmzhost {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// An interrupted render exits with this plus the signal's number, as a shell reports it: 130
// for Ctrl-C, 143 for SIGTERM.
constexpr int kExitInterrupted = 128;

// Runs one command (arguments after the program name) and returns the exit status. The
// listing and the summary go to `out`; errors, notes, progress and the module's log lines to
// `err`, which shows a redrawn progress line when `errIsTerminal`, plain lines otherwise.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const std::string& program = "logotrain-host", bool errIsTerminal = false);

// Loads a module, or says on `err` why it cannot and gives null.
std::unique_ptr<Module> loadModuleOrSay(const std::string& modulePath, std::ostream& err);

int runInfo(const std::string& modulePath, std::ostream& out, std::ostream& err);
int runRender(const std::string& modulePath, const RenderOptions& options, std::ostream& out, std::ostream& err,
              bool errIsTerminal = false);

}  // namespace tmzhost
