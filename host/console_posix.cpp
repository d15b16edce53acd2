/*
 * The POSIX side of the console functions. Arguments are taken from argv as given, output needs no
 * mode change, and the environment is read and written with getenv, setenv and unsetenv.
 */
#include "host/console.h"

#include <cstdlib>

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

}  // namespace tmzhost
