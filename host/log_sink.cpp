/*
 * Sends the module's log lines to a stream while a LogSinkScope lives: it swaps the global sink
 * under the mutex, installs logLine, and on destruction restores the earlier sink.
 */
#include "host/log_sink.h"

#include <mutex>
#include <ostream>

namespace tmzhost {

namespace {

std::mutex gMutex;
std::ostream* gSink = nullptr;

void logLine(const char* message) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSink == nullptr || message == nullptr) return;
    *gSink << message << "\n";
    gSink->flush();
}

}  // namespace

LogSinkScope::LogSinkScope(const Module& module, std::ostream& sink) : module_(module) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        previous_ = gSink;
        gSink = &sink;
    }
    module_.setLogCallback(logLine);
}

LogSinkScope::~LogSinkScope() {
    module_.setLogCallback(nullptr);
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = previous_;
}

}  // namespace tmzhost
