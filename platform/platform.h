// Platform services: text conversion, folders, files and time. One implementation file per
// platform (platform_win32.cpp, platform_posix.cpp); nothing here includes plugin code.
// Every path and text is a UTF-8 byte string; UTF-16 appears only at the Windows calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

// 16-bit code units on every platform (std::wstring is 32-bit on Linux).
using WideString = std::u16string;

// Known folders the plugin asks for. The Windows file maps these to FOLDERID_* values.
enum class KnownFolderId { Documents };

struct DirEntry {
    std::string name;       // no folder part, UTF-8
    bool isDirectory = false;
    int64_t modified = 0;   // seconds since 1970-01-01 UTC
    uint64_t size = 0;
};

std::string toUtf8(const WideString& text);
WideString toWide(const std::string& text);

std::string knownFolder(KnownFolderId id);
std::string getEnv(const char* name);
std::string homeFolder();
std::string joinPath(const std::string& folder, const std::string& name);

bool fileInfo(const std::string& path, int64_t& modified, uint64_t& size);
std::vector<DirEntry> listDirectory(const std::string& folder);
bool readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit);

std::string toLower(std::string text);
std::string trim(const std::string& text);
std::vector<std::string> split(const std::string& text, char separator);
void appendUtf8(std::string& text, uint32_t codePoint);

// Monotonic seconds since the first call in this module.
double nowSeconds();

// Keeps the calling module loaded until the process ends, so a detached thread running its
// code survives a host that unloads the module. Called once when the worker starts.
void pinModule();

}  // namespace tmz
