// The host tool run in-process, as the host tests drive it, and a folder of each test's own.
#pragma once

#include "host/cli/tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tmztest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun r;
    r.status = tmzhost::runTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// PREFIX-TESTNAME in the temporary folder, empty: the test host gives each build tree a
// temporary folder of its own, so two trees running the same test do not share it.
inline std::filesystem::path testFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + "-" + info->name());
    std::filesystem::remove_all(dir);
    return dir;
}

}  // namespace tmztest
