// The process edge of the host tool: arguments as UTF-8 and a standard output that writes
// exactly the bytes it is given.
#pragma once

#include <string>
#include <vector>

namespace tmzhost {

// The arguments after the program name, in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard output and error without newline translation.
void setBinaryOutput();

}  // namespace tmzhost
