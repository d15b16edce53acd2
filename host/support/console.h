// The process edge of the host tool: arguments as UTF-8, a standard output that writes
// exactly the bytes it is given, the environment a module reads, whether a person watches the
// error stream, interrupts, and the programs it starts (ffmpeg).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tmzhost {

// The arguments after the program name, in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard output and error without newline translation.
void setBinaryOutput();

// A variable of this process's environment, UTF-8 on every platform; on Windows the Win32
// block a module reads with GetEnvironmentVariableW. False when it is not set.
bool environmentValue(const std::string& name, std::string& value);
// Sets the variable, or removes it when `value` is null. False when the system refuses.
bool setEnvironmentValue(const std::string& name, const std::string* value);

// Whether standard error is a terminal (a person watching) rather than a pipe or a file.
bool stderrIsTerminal();

unsigned long processId();

// Ctrl-C, SIGTERM, SIGHUP, a closed console. While a watch lives, the first interrupt is only
// recorded, so that the export can stop at the next frame, stop its encoder and remove what it
// began; a second one ends the process at once. One watch at a time.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
};
// 0 until an interrupt reaches a live watch; then its signal's number: SIGINT for Ctrl-C (and
// Ctrl-Break), SIGTERM for SIGTERM and a closed console, SIGHUP for a closed terminal. The
// exit status that reports it is 128 plus that number.
int interruptSignal();
// What interrupted, for a message: "SIGINT", "Ctrl-C", "the console closing" ...
const char* interruptName();

// Frames of several MiB are taken and given back all the time: the C library keeps such blocks
// for the next one instead of mapping fresh pages, faulted in one by one, for each. Where the
// library has no such setting, nothing changes.
void keepLargeBlocks();

// The program's path when PATH holds it (on Windows also NAME.exe); empty otherwise.
std::string findProgram(const std::string& name);

// A program this one started. Its standard input is a pipe that write() feeds, or empty; its
// output and errors go to a log file, or nowhere. It gets no signal from the terminal (its own
// process group; no console on Windows): an interrupt reaches this program, which ends it.
class ChildProcess {
public:
    // `program` is a path (findProgram). It inherits this program's environment, with the
    // "NAME=value" entries of `environment` set on top. Null with `error` when it cannot start.
    static std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                               bool pipeInput, const std::string& logFile, std::string& error,
                                               const std::vector<std::string>& environment = {});
    ~ChildProcess();  // stops the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once the program stopped reading (it ended).
    bool write(const void* data, size_t size);
    // Closes the input and waits: the exit status, or -1 when it did not exit by itself. An
    // interrupt (InterruptWatch) ends the program instead of waiting for it: -1.
    int finish();
    // Ends the program at once and waits for it.
    void stop();

    struct Impl;

private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Sets a variable while the scope lives and then puts back what was there, so one command
// run in-process leaves the next one as it found it.
class EnvironmentScope {
public:
    EnvironmentScope(const std::string& name, const std::string& value) : name_(name) {
        hadValue_ = environmentValue(name, previous_);
        ok_ = setEnvironmentValue(name, &value);
    }
    ~EnvironmentScope() { setEnvironmentValue(name_, hadValue_ ? &previous_ : nullptr); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    bool ok() const { return ok_; }

private:
    std::string name_;
    std::string previous_;
    bool hadValue_ = false;
    bool ok_ = false;
};

}  // namespace tmzhost
