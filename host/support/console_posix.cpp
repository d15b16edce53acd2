#include "host/support/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tmzhost {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void setBinaryOutput() {}

bool environmentValue(const std::string& name, std::string& value) {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    value = found;
    return true;
}

bool setEnvironmentValue(const std::string& name, const std::string* value) {
    return (value != nullptr ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

namespace {
bool isProgram(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return isProgram(name) ? name : std::string();
    std::string path;
    if (!environmentValue("PATH", path)) return std::string();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (isProgram(candidate)) return candidate;
        start = end + 1;
    }
    return std::string();
}

struct ChildProcess::Impl {
    pid_t pid = -1;
    int input = -1;
    bool waited = false;
    int status = -1;
    bool restoreSigpipe = false;
    struct sigaction oldSigpipe {};

    void closeInput() {
        if (input >= 0) ::close(input);
        input = -1;
    }
    int wait() {
        closeInput();
        if (!waited && pid > 0) {
            int raw = 0;
            pid_t got;
            do {
                got = ::waitpid(pid, &raw, 0);
            } while (got < 0 && errno == EINTR);
            status = got == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            waited = true;
        }
        if (restoreSigpipe) ::sigaction(SIGPIPE, &oldSigpipe, nullptr);
        restoreSigpipe = false;
        return status;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
    if (impl_ && !impl_->waited) stop();
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                  bool pipeInput, const std::string& logFile, std::string& error) {
    // Close-on-exec on both ends, so the child holds no write end and sees the end of input.
    int fds[2] = {-1, -1};
    if (pipeInput && ::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    auto impl = std::make_unique<Impl>();
    const int rc = ::posix_spawn(&impl->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeInput) ::close(fds[0]);
    if (rc != 0) {
        if (pipeInput) ::close(fds[1]);
        error = std::strerror(rc);
        return nullptr;
    }
    if (pipeInput) {
        impl->input = fds[1];
        // A program that ends early must give write() an error, not end this process.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        impl->restoreSigpipe = ::sigaction(SIGPIPE, &ignore, &impl->oldSigpipe) == 0;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

bool ChildProcess::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && impl_->input >= 0) {
        const ssize_t n = ::write(impl_->input, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

int ChildProcess::finish() { return impl_->wait(); }

void ChildProcess::stop() {
    if (!impl_->waited && impl_->pid > 0) ::kill(impl_->pid, SIGKILL);
    impl_->wait();
}

}  // namespace tmzhost
