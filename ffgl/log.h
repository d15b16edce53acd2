// The module-wide log line to the host. Small on purpose: gl/ and assets/ include it alone.
#pragma once

namespace tmz {

using HostLogFunction = void (*)(const char* message);

// Formats into 1024 bytes (longer lines are cut to 1023 characters) and hands the line to the
// function the host set through SetLogCallback; dropped when none is set.
void hostLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void setHostLogFunction(HostLogFunction fn);

}  // namespace tmz
