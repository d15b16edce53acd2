#include "host/session/log_sink.h"

#include <algorithm>
#include <mutex>
#include <ostream>

namespace tmzhost {

namespace {

// The module's callback carries no context: one sink for the process, as one module logs at a time.
std::mutex gMutex;
std::ostream* gSink = nullptr;
std::vector<UnloadedPicture> gUnloaded;

// Comes from the module's render thread, or from its worker.
void logLine(const char* message) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSink == nullptr || message == nullptr) return;
    *gSink << message << "\n";
    gSink->flush();
    UnloadedPicture picture;
    if (parseUnloadedPicture(message, picture) &&
        std::find(gUnloaded.begin(), gUnloaded.end(), picture) == gUnloaded.end())
        gUnloaded.push_back(picture);
}

}  // namespace

bool parseUnloadedPicture(const std::string& line, UnloadedPicture& out) {
    static const std::string kMarker = "cannot load image '";
    const size_t start = line.find(kMarker);
    if (start == std::string::npos) return false;
    const size_t from = start + kMarker.size();
    const size_t end = line.rfind("': ");  // the last one: a path may hold "': " itself
    if (end == std::string::npos || end < from) return false;
    out.path = line.substr(from, end - from);
    out.reason = line.substr(end + 3);
    return true;
}

std::vector<UnloadedPicture> unloadedPictures() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gUnloaded;
}

LogSinkScope::LogSinkScope(const Module& module, std::ostream& sink) : module_(module) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        previous_ = gSink;
        gSink = &sink;
        gUnloaded.clear();
    }
    module_.setLogCallback(logLine);
}

LogSinkScope::~LogSinkScope() {
    module_.setLogCallback(nullptr);
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = previous_;
    gUnloaded.clear();
}

}  // namespace tmzhost
