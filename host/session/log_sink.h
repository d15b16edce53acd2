// Where a module's log lines go while a command runs: one line each, on the given stream. The
// lines that say a picture could not be loaded are also kept, so that a render can fail on them.
#pragma once

#include "host/session/module.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace tmzhost {

class LogSinkScope {
public:
    LogSinkScope(const Module& module, std::ostream& sink);
    ~LogSinkScope();  // switches the module's logging off again
    LogSinkScope(const LogSinkScope&) = delete;
    LogSinkScope& operator=(const LogSinkScope&) = delete;

private:
    const Module& module_;
    std::ostream* previous_;
};

// A picture the module said it could not load: "... cannot load image 'PATH': REASON".
struct UnloadedPicture {
    std::string path;
    std::string reason;
    bool operator==(const UnloadedPicture& o) const { return path == o.path && reason == o.reason; }
};

// Reads one log line; false for any other line.
bool parseUnloadedPicture(const std::string& line, UnloadedPicture& out);

// The pictures named so far by the module of the current LogSinkScope, each once, in order.
std::vector<UnloadedPicture> unloadedPictures();

}  // namespace tmzhost
