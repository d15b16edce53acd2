// Running a shell command from a host test (ffmpeg, ffprobe) and reading what it prints.
// POSIX only: the Windows tests do not shell out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32

namespace tmztest {

// Standard output of a shell command.
inline std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// A path as one shell word.
inline std::string shellQuoted(const std::filesystem::path& p) { return "'" + p.u8string() + "'"; }

}  // namespace tmztest

#endif
