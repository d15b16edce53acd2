// Files for the host tool: reading an input picture, writing PNG frames, and putting a finished
// file in place. Paths are UTF-8 on every platform.
#pragma once

#include "host/encode/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tmzhost {

// Any picture stb_image reads, as RGBA8, top row first.
bool loadImageFile(const std::string& path, Image& out, std::string& error);
// Written under temporaryName(path) and then renamed.
bool writePngFile(const std::string& path, const Image& image, std::string& error);
// Writes `bytes` under temporaryName(path) and renames it to `path`.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// A file written from its start. Each failure says which file and the system's reason:
// "cannot write 'NAME': No space left on device".
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // closes without a word
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties `path`; errors name `shownPath` (the output, not its temporary name).
    bool open(const std::string& path, const std::string& shownPath, std::string& error);
    bool write(const void* data, size_t size, std::string& error);
    // Everything written reaches the file, or the reason why not.
    bool close(std::string& error);

private:
    bool fail(std::string& error);
    std::FILE* file_ = nullptr;
    std::string shown_;
};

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
