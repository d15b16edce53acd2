// The `info` listing: a fixed text format of what a module tells its host, identical byte for
// byte on every platform (LF line endings, floats as %.9g, no paths or pointers).
#pragma once

#include "host/session/describe.h"

#include <string>

namespace tmzhost {

// "%.9g", with "nan", "inf" and "-inf" spelt the same on every C library.
std::string formatFloat(float value);

// The text in double quotes; backslash, quote and control bytes escaped so every entry stays
// on its line.
std::string quoted(const std::string& text);

std::string formatListing(const ModuleInfo& info);

}  // namespace tmzhost
