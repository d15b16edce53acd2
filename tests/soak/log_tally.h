// Log lines, counted per module by the callback each module was given: failed picture loads by
// path (each must be logged once per change of path, never per frame) and anything else.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tmzsoak {

inline std::string pathKey(const std::string& path) { return path.substr(0, 600); }

struct LogTally {
    std::mutex mutex;
    uint64_t lines = 0;
    uint64_t imageFailures = 0;
    std::map<std::string, uint64_t> failuresByPath;
    std::vector<std::string> others;

    void add(const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        ++lines;
        const std::string text = line != nullptr ? line : "";
        const std::string marker = "cannot load image '";
        const size_t at = text.find(marker);
        if (at == std::string::npos) {
            if (others.size() < 20) others.push_back(text.substr(0, 300));
            return;
        }
        ++imageFailures;
        const size_t start = at + marker.size();
        const size_t end = text.rfind("': ");
        ++failuresByPath[pathKey(text.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start))];
    }
};

inline LogTally gLogs[2];
inline void logFx(const char* line) { gLogs[0].add(line); }
inline void logSrc(const char* line) { gLogs[1].add(line); }

}  // namespace tmzsoak
