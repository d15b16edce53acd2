// Files for the host tool: reading an input picture, writing PNG frames, and putting a finished
// file in place. Paths are UTF-8 on every platform.
#pragma once

#include "host/encode/image.h"

#include <string>

namespace tmzhost {

// Any picture stb_image reads, as RGBA8, top row first.
bool loadImageFile(const std::string& path, Image& out, std::string& error);
// Written under temporaryName(path) and then renamed.
bool writePngFile(const std::string& path, const Image& image, std::string& error);

// Creates the folder and its parents if needed.
bool makeFolder(const std::string& path, std::string& error);
std::string joinFolder(const std::string& folder, const std::string& name);

// A name beside `path` to write it under, so that a file with the real name is always complete.
std::string temporaryName(const std::string& path);
// Renames `temp` to `path`, replacing an older file; removes `temp` when that fails.
bool moveIntoPlace(const std::string& temp, const std::string& path, std::string& error);
// Whether the file `path` could be written, touching nothing: not a folder itself, and below a
// folder (or where one can be made).
bool checkFileOutput(const std::string& path, std::string& error);
// checkFileOutput, then makes the folder the file goes in.
bool prepareFileOutput(const std::string& path, std::string& error);

}  // namespace tmzhost
