/*
 * Gives the host's console helpers their POSIX form: arguments, environment access, terminal and
 * process id queries, a program search along PATH, and a child process fed through a pipe.
 * InterruptWatch installs one handler for SIGINT, SIGTERM and SIGHUP that records the first signal
 * in a lock-free atomic. interruptSignal() is what the write and wait loops of ChildProcess check,
 * so a watch must be alive while a child runs for a signal to end it. ChildProcess::start spawns
 * with posix_spawn and hands back an Impl that owns the pid and the pipe's write end. finish()
 * closes input and waits for the exit code, stop() kills and reaps, and the destructor stops a
 * child never waited on.
 */
#include "host/support/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tmzhost {

// Skips argv[0], the program's own name; the strings are taken as the system gives them, with no
// conversion.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

// Nothing to do here: POSIX streams make no line-ending conversion.
void setBinaryOutput() {}

// False only when the variable is unset; a set but empty variable gives true with an empty value.
bool environmentValue(const std::string& name, std::string& value) {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    value = found;
    return true;
}

// A null value removes the variable; otherwise it is set, overwriting any existing value (the 1
// passed to setenv). True when the call returns 0.
bool setEnvironmentValue(const std::string& name, const std::string* value) {
    return (value != nullptr ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

// isatty returns 1 only for a terminal, so a redirected or closed stderr gives false.
bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

namespace {

// The index into this array also indexes gPrevious, so both hold 3 entries, as the loops below
// hard-code.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
// The first interrupt caught, 0 for none; written from the handler, read from any thread.
std::atomic<int> gInterrupt{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");
// The dispositions in place before the watch, put back by its destructor.
struct sigaction gPrevious[3];

// compare_exchange stores only while the value is still 0, so a SIGTERM after a SIGINT still
// reports SIGINT.
void onInterrupt(int signal) {
    int none = 0;
    gInterrupt.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptWatch::InterruptWatch() {
    // Clears any earlier interrupt, so each watch starts with none.
    gInterrupt = 0;
    struct sigaction record {};
    record.sa_handler = onInterrupt;
    // No SA_RESTART: a blocked call returns to see it. SA_RESETHAND: the second one ends us.
    record.sa_flags = SA_RESETHAND;
    // No extra signals are blocked while the handler runs; it does a single atomic operation.
    sigemptyset(&record.sa_mask);
    // Saves each previous disposition into the matching gPrevious slot for the destructor.
    for (int i = 0; i < 3; ++i) ::sigaction(kInterrupts[i], &record, &gPrevious[i]);
}

InterruptWatch::~InterruptWatch() {
    // gInterrupt keeps its value, so interruptSignal() still reports what came during the watch.
    for (int i = 0; i < 3; ++i) ::sigaction(kInterrupts[i], &gPrevious[i], nullptr);
}

int interruptSignal() { return gInterrupt.load(); }

const char* interruptName() {
    // 0, or any other value, reads as "nothing".
    switch (gInterrupt.load()) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "nothing";
    }
}

namespace {
bool isProgram(const std::string& path) {
    struct stat st {};
    // A path counts when it exists, is a regular file (not a folder) and this process may execute
    // it.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string findProgram(const std::string& name) {
    // A name with a slash is checked as given, never searched.
    if (name.find('/') != std::string::npos) return isProgram(name) ? name : std::string();
    std::string path;
    if (!environmentValue("PATH", path)) return std::string();
    size_t start = 0;
    // Runs while start <= size so a final empty entry is seen: "a::b" tries a, ".", b, and "a:"
    // tries a, then ".". The first executable match wins; empty when none matches or PATH is
    // unset.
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

// One spawned child: its pid, the write end of its stdin pipe (-1 when none or closed), whether it
// was reaped with what status, and the SIGPIPE disposition to put back.
struct ChildProcess::Impl {
    pid_t pid = -1;
    int input = -1;
    bool waited = false;
    int status = -1;
    bool restoreSigpipe = false;
    struct sigaction oldSigpipe {};

    void closeInput() {
        // A second call finds -1 and does nothing; closing the write end is what lets the child
        // see end of input.
        if (input >= 0) ::close(input);
        input = -1;
    }
    // Polls, so that an interrupt that lands on another thread ends the wait too.
    int wait(bool end) {
        // Input closes first so a child reading stdin can finish.
        closeInput();
        if (!waited && pid > 0) {
            int raw = 0;
            pid_t got;
            // WNOHANG polls sleep 0.5, 1, 2, 4, 8, 16, then 20 ms between tries.
            auto pause = std::chrono::microseconds(500);
            for (;;) {
                // Once ending is chosen, by stop() or an interrupt seen on any poll, SIGKILL is
                // sent and the wait turns blocking; the kill repeats on each pass after an EINTR.
                if (end || interruptSignal() != 0) {
                    ::kill(pid, SIGKILL);
                    end = true;
                }
                got = ::waitpid(pid, &raw, end ? 0 : WNOHANG);
                // Leaves on a reaped child or a real error; loops on 0 (still running) and on
                // EINTR.
                if (got != 0 && !(got < 0 && errno == EINTR)) break;
                if (got == 0) {
                    std::this_thread::sleep_for(pause);
                    pause = std::min(pause * 2, decltype(pause)(20000));
                }
            }
            // -1 for a child ended by a signal, including one killed here, or when waitpid failed.
            status = got == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            waited = true;
        }
        // SIGPIPE goes back once the pipe is closed, and only the first time.
        if (restoreSigpipe) ::sigaction(SIGPIPE, &oldSigpipe, nullptr);
        restoreSigpipe = false;
        return status;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
    // A child still running is killed and reaped here, so none outlives the handle.
    if (impl_ && !impl_->waited) stop();
}

namespace {

// This environment with `set` ("NAME=value") on top, as exec takes it.
std::vector<char*> childEnvironment(const std::vector<std::string>& set) {
    std::vector<char*> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* equals = std::strchr(*e, '=');
        // nameLength counts the '=' too, so "PATH=" matches only "PATH=..." and not "PATHEXT=...";
        // an entry with no '=' compares by its whole text.
        const size_t nameLength = equals != nullptr ? size_t(equals - *e) + 1 : std::strlen(*e);
        // Names compare with case. Entries named in set are dropped here and added after, so set
        // wins.
        const bool replaced = std::any_of(set.begin(), set.end(), [&](const std::string& s) {
            return s.size() >= nameLength && s.compare(0, nameLength, *e, nameLength) == 0;
        });
        if (!replaced) entries.push_back(*e);
    }
    // The pointers borrow from set's strings and from environ, so the vector is valid only while
    // both stay unchanged.
    for (const std::string& s : set) entries.push_back(const_cast<char*>(s.c_str()));
    entries.push_back(nullptr);
    return entries;
}

}  // namespace

// On glibc, blocks up to 32 MiB come from the heap rather than mmap and up to 128 MiB of free heap
// is kept before trimming, so frame-sized buffers freed and taken again need no system call each
// time.
void keepLargeBlocks() {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                  bool pipeInput, const std::string& logFile, std::string& error,
                                                  const std::vector<std::string>& environment) {
    // Close-on-exec on both ends, so the child holds no write end and sees the end of input.
    int fds[2] = {-1, -1};
    // On failure returns null with error from errno or from posix_spawn's result.
    if (pipeInput && ::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With pipeInput the read end becomes stdin; otherwise stdin is /dev/null, so the child never
    // reads the console.
    if (pipeInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // stdout goes to logFile, truncated or created with mode 0644, or to /dev/null; stderr is then
    // a copy of it, so both land in one file in order.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Its own process group, so that Ctrl-C reaches only this program, which then ends it; and
    // the signals this program ignores or records at their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group whose id is the child's pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    // argv[0] is the program path as given; the list ends with null as exec requires.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    auto impl = std::make_unique<Impl>();
    std::vector<char*> envp = childEnvironment(environment);
    // posix_spawn takes program as a path and does not search PATH.
    const int rc = ::posix_spawn(&impl->pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent never reads the pipe, so its read end closes whether or not the spawn worked.
    if (pipeInput) ::close(fds[0]);
    if (rc != 0) {
        if (pipeInput) ::close(fds[1]);
        error = std::strerror(rc);
        return nullptr;
    }
    if (pipeInput) {
        impl->input = fds[1];
#ifdef F_SETPIPE_SZ
        // A frame in fewer trips through the kernel; a smaller pipe is fine where this is refused.
        ::fcntl(impl->input, F_SETPIPE_SZ, 1 << 20);
#endif
        // A program that ends early must give write() an error, not end this process.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        // Only a successful sigaction is undone later in wait().
        impl->restoreSigpipe = ::sigaction(SIGPIPE, &ignore, &impl->oldSigpipe) == 0;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

// Writes all of size in as many write() calls as needed. EINTR is retried only while no interrupt
// is recorded, so Ctrl-C ends a blocked write with false; false also once input is closed and on
// any error such as EPIPE; size 0 gives true.
bool ChildProcess::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && impl_->input >= 0) {
        const ssize_t n = ::write(impl_->input, bytes, size);
        if (n < 0 && errno == EINTR && interruptSignal() == 0) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

// Exit code of a normal end, or -1.
int ChildProcess::finish() { return impl_->wait(false); }

// Kills and reaps; the status is dropped.
void ChildProcess::stop() { impl_->wait(true); }

}  // namespace tmzhost
