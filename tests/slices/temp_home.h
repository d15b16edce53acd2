// A throwaway HOME with the host's folder layout under Documents, for the locator tests.
#pragma once

#include "ffgl/host_folders.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tmztest {

class TempHome {
public:
    // `homeBelow`: HOME in a folder of that name below the temporary root, for paths that
    // carry a given word.
    explicit TempHome(const std::string& homeBelow = "") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tmz-slices-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        home_ = homeBelow.empty() ? root_ : root_ + "/" + homeBelow;
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("OneDrive");
        ::unsetenv(ffgl::kDocumentsVariable);
    }
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return home_; }
    std::string documents() const { return home_ + "/Documents"; }

    static std::string livePath(const std::string& host) { return host + "/" + ffgl::kLiveSetupFile; }
    static std::string presetPath(const std::string& host, const std::string& file) {
        return host + "/" + ffgl::kSetupPresetsFolder + "/" + file;
    }

    // Writes a file below Documents and sets its modified time (seconds since 1970).
    std::string write(const std::string& relative, const std::string& content, int64_t modified) {
        const std::string path = documents() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        }
        touch(relative, modified);
        return path;
    }

    void touch(const std::string& relative, int64_t modified) {
        utimbuf times{};
        times.actime = static_cast<time_t>(modified);
        times.modtime = static_cast<time_t>(modified);
        ::utime((documents() + "/" + relative).c_str(), &times);
    }

    void makeFolder(const std::string& relative) {
        std::filesystem::create_directories(documents() + "/" + relative);
    }

    void remove(const std::string& relative) { std::filesystem::remove(documents() + "/" + relative); }

private:
    std::string root_;
    std::string home_;
};

}  // namespace tmztest
