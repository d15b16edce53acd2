/*
 * The Windows side of the console functions, converting between UTF-8 and UTF-16 at each boundary
 * with narrow and widen. Arguments come from the wide command line instead of argv, so characters
 * outside the ANSI code page survive. The environment is read and written through the Win32 wide
 * functions. Standard output and error are switched to binary mode so that LF is not turned into
 * CRLF.
 */
#include "host/console.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace tmzhost {

namespace {
std::string narrow(const wchar_t* text) {
    // The first call passes no buffer and only measures. Passing -1 makes the count include the
    // terminator, so n is one more than the bytes needed; an n of 0 (failure) or 1 (empty text)
    // gives an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}
}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Falls back to the C runtime's argv when the wide command line cannot be split.
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// The Win32 block rather than this program's C runtime copy: the block is what a module reads.
bool environmentValue(const std::string& name, std::string& value) {
    const std::wstring wideName = widen(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return false;  // not set
    std::wstring buffer(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], size);
    if (got >= size) return false;  // changed in between
    buffer.resize(got);
    value = narrow(buffer.c_str());
    return true;
}

bool setEnvironmentValue(const std::string& name, const std::string* value) {
    const std::wstring wideValue = value != nullptr ? widen(*value) : std::wstring();
    return SetEnvironmentVariableW(widen(name).c_str(), value != nullptr ? wideValue.c_str() : nullptr) != 0;
}

void setBinaryOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace tmzhost
