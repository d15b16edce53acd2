// PNG files for the host tool: reading an input picture and writing rendered frames.
// Paths are UTF-8 on every platform.
#pragma once

#include "host/image.h"

#include <string>

namespace tmzhost {

// Any picture stb_image reads, as RGBA8, top row first.
bool loadImageFile(const std::string& path, Image& out, std::string& error);
bool writePngFile(const std::string& path, const Image& image, std::string& error);

// Creates the folder and its parents if needed.
bool makeFolder(const std::string& path, std::string& error);
std::string joinFolder(const std::string& folder, const std::string& name);

}  // namespace tmzhost
