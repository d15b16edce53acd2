#include "host/session/log_sink.h"

#include <mutex>
#include <ostream>

namespace tmzhost {

namespace {

// The module's callback carries no context: one sink for the process, as one module logs at a time.
std::mutex gMutex;
std::ostream* gSink = nullptr;

// Comes from the module's render thread, or from its worker.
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
