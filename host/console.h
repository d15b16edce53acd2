// The process edge of the host tool: arguments as UTF-8, a standard output that writes
// exactly the bytes it is given, and the environment a module reads.
#pragma once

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
