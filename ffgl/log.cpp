/*
 * Keeps the host's log function in an atomic pointer, so one thread can set it while another logs
 * without a lock. A formatting error drops the line.
 */
#include "ffgl/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace tmz {

namespace {
std::atomic<HostLogFunction> gLogFunction{nullptr};
}

void setHostLogFunction(HostLogFunction fn) { gLogFunction.store(fn); }

void hostLog(const char* format, ...) {
    HostLogFunction fn = gLogFunction.load();
    if (fn == nullptr || format == nullptr) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    fn(line);
}

}  // namespace tmz
