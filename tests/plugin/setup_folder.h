// A temporary folder for a program's pictures, holding a Documents folder whose live advanced
// output is one setup. ffgl::kDocumentsVariable points the module's slice watcher at it, which
// reads the variable once: make it before the module loads. Used by the plugin tests and frame
// benchmarks.
#pragma once

#include "ffgl/host_folders.h"
#include "host/support/console.h"
#include "tests/assets/image_files.h"
#include "tests/slices/setup_xml.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tmztest {

class SetupFolder {
public:
    // `name` starts the folder's name; the composition is `width` x `height`.
    SetupFolder(const std::string& name, const Screen& screen, double width, double height)
        : root_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        const std::filesystem::path live = root_ / "Documents" / ffgl::kHostAppFolders[0] / ffgl::kLiveSetupFile;
        std::filesystem::create_directories(live.parent_path());
        const std::string xml = setupXml({screen}, width, height);
        writeFile(live.string(), std::vector<uint8_t>(xml.begin(), xml.end()));
        const std::string documents = (root_ / "Documents").string();
        documentsSet_ = tmzhost::setEnvironmentValue(ffgl::kDocumentsVariable, &documents);
    }
    ~SetupFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    SetupFolder(const SetupFolder&) = delete;
    SetupFolder& operator=(const SetupFolder&) = delete;

    // False when the system refused the variable.
    bool documentsSet() const { return documentsSet_; }
    // Writes a file into the folder; its path.
    std::string file(const char* name, const std::vector<uint8_t>& bytes) const {
        return writeFile((root_ / name).string(), bytes);
    }

private:
    std::filesystem::path root_;
    bool documentsSet_ = false;
};

}  // namespace tmztest
