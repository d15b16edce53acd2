// Where a module's log lines go while a command runs: one line each, on the given stream.
#pragma once

#include "host/session/module.h"

#include <iosfwd>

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

}  // namespace tmzhost
