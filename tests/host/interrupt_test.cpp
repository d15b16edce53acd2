// An export interrupted as a user interrupts it: logotrain-host runs as a process of its own,
// gets a real SIGINT (to its process group, as a terminal's Ctrl-C) or SIGTERM once frames are
// being written, and must stop its encoder, leave nothing behind and say so in one line.
#include "tests/host/shell.h"
#include "tests/host/tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Long enough to fail a test that is stuck, never reached by one that works.
constexpr std::chrono::seconds kStuck{120};

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The tool in a process group of its own, its output and errors to files.
pid_t startTool(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits until `done`; false when the process ended first, or when stuck.
template <typename Done>
bool waitFor(pid_t pid, Done done) {
    const Clock::time_point deadline = Clock::now() + kStuck;
    while (!done()) {
        if (hasEnded(pid) || Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The exit status; the process is killed when stuck.
int exitStatus(pid_t pid) {
    if (!waitFor(pid, [] { return false; }) && !hasEnded(pid)) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool hasEncoder(const char* name) {
    return tmztest::commandOutput("ffmpeg -hide_banner -encoders 2>/dev/null").find(std::string(" ") + name + " ") !=
           std::string::npos;
}

class Interrupt : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmztest::testFolder("tmz-interrupt");
        fs::create_directories(dir_ / "out");
#ifdef __linux__
        // An encoder that outlived the tool would become this process's child.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Interrupt, StopsTheEncoderAndLeavesNothing) {
    const struct {
        const char* name;     // the output in dir_/out
        int signal;
        bool group;           // to the process group, as a terminal sends Ctrl-C
        const char* encoder;  // ffmpeg's, when the output needs one
        bool folder;          // PNG frames: under way once one is written; files once their .part exists
    } cases[] = {
        {"frames", SIGINT, true, nullptr, true},
        {"loop.gif", SIGTERM, false, nullptr, false},
        {"loop.webm", SIGINT, true, "libvpx-vp9", false},
        {"loop.mov", SIGTERM, false, "hap", false},
    };
    const bool ffmpeg = !tmztest::commandOutput("command -v ffmpeg").empty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encoder != nullptr && !(ffmpeg && hasEncoder(c.encoder))) {
            std::printf("note: %s needs ffmpeg with %s; not tried\n", c.name, c.encoder);
            continue;
        }
        const fs::path outDir = dir_ / "out", output = outDir / c.name;
        const fs::path stdoutFile = dir_ / "stdout", stderrFile = dir_ / "stderr";
        // More frames than any machine draws before the signal arrives.
        const pid_t pid = startTool({TOOL, "render", FAKE_SOURCE, "--out", output.u8string(), "--width", "64",
                                     "--height", "48", "--fps", "30", "--frames", "1000000"},
                                    stdoutFile, stderrFile);
        ASSERT_GT(pid, 0);
        const fs::path part = outDir / (std::string(c.name) + "." + std::to_string(pid) + ".part");
        const bool underWay = waitFor(pid, [&] {
            std::error_code ec;
            if (!c.folder) return fs::exists(part, ec);
            return fs::is_directory(output, ec) && !fs::is_empty(output, ec) &&
                   fs::directory_iterator(output, ec)->path().extension() == ".png";
        });
        EXPECT_TRUE(underWay) << "the export never got under way:\n" << fileText(stderrFile);
        kill(c.group ? -pid : pid, c.signal);

        const int status = exitStatus(pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        // One line says it, the last; no error comes of it (the module's own lines may come before).
        std::vector<std::string> lines, saying;
        std::istringstream said(fileText(stderrFile));
        for (std::string line; std::getline(said, line);) {
            lines.push_back(line);
            if (line.find("interrupt") != std::string::npos || line.compare(0, 6, "error:") == 0) saying.push_back(line);
        }
        const std::string expected = std::string("interrupted by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                     ": nothing was written to " + output.u8string();
        EXPECT_EQ(saying, std::vector<std::string>{expected});
        EXPECT_EQ(lines.empty() ? "" : lines.back(), expected);
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(outDir)) left.push_back(e.path().u8string());
        EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / ("logotrain-host-" + std::to_string(pid) + "-ffmpeg.log")));
#ifdef __linux__
        // Nothing the tool started outlives it (an orphan would be ours now).
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the tool still runs";
#endif
        fs::remove_all(outDir);
        fs::create_directories(outDir);
    }
}

}  // namespace

#endif
