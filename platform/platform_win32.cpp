// Platform services on Windows: the wide-character API, UTF-16 only at the calls.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <mutex>
#include <new>

#include "platform/platform.h"

namespace tmz {

namespace {

// ReadFile takes a DWORD count, so a larger file is read in pieces of this size.
constexpr DWORD kReadPiece = 0x40000000;  // 1 GiB per ReadFile call
// Seconds between the FILETIME epoch and the Unix epoch.
constexpr int64_t kFileTimeTo1970 = 11644473600LL;

// The Windows calls take wchar_t (16 bits here); kept apart from char16_t by copying.
std::wstring wideOf(const std::string& text) {
    // Asks for the length first, then converts into a buffer of exactly that size. Empty input or
    // a failed conversion gives an empty string.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

// Uses the same two calls in the other direction; size counts UTF-16 units with no terminator.
std::string utf8Of(const wchar_t* text, size_t size) {
    if (size == 0) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), &out[0], length, nullptr,
                        nullptr);
    return out;
}

int64_t unixSeconds(const FILETIME& time) {
    // FILETIME counts 100 ns ticks. Dividing by 10^7 truncates to whole seconds before the epoch
    // shift, so 116444736005000000 ticks give 11644473600 - 11644473600 = 0.
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000ULL) - kFileTimeTo1970;
}

uint64_t joinHalves(DWORD high, DWORD low) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

std::string toUtf8(const WideString& text) {
    // Copies unit by unit; both types are 16 bits here, so the text is unchanged.
    const std::wstring wide(text.begin(), text.end());
    return utf8Of(wide.data(), wide.size());
}

WideString toWide(const std::string& text) {
    const std::wstring wide = wideOf(text);
    return WideString(wide.begin(), wide.end());
}

std::string knownFolder(KnownFolderId id) {
    const KNOWNFOLDERID* folderId = nullptr;
    switch (id) {
        case KnownFolderId::Documents:
            folderId = &FOLDERID_Documents;
            break;
    }
    // An id with no mapping gives an empty string.
    if (!folderId) return "";
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(*folderId, 0, nullptr, &path);
    std::string out;
    if (SUCCEEDED(result) && path) out = utf8Of(path, wcslen(path));
    // The returned path is freed whether or not the lookup succeeded.
    CoTaskMemFree(path);
    return out;
}

std::string getEnv(const char* name) {
    if (!name) return "";
    const std::wstring wideName = wideOf(name);
    // With no buffer, the call returns the size needed including the terminator, or 0 when the
    // variable is unset.
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // The value may change between the calls; a grown value asks for a bigger buffer again.
    for (int attempt = 0; attempt < 4 && size != 0; ++attempt) {
        std::wstring buffer(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], size);
        if (got == 0) return "";
        // A result below size is the copied length without the terminator. A result at or above
        // size is the new size needed, and the loop tries again, up to four times.
        if (got < size) return utf8Of(buffer.data(), got);
        size = got;
    }
    // An unset variable, or one still growing after four tries, gives an empty string.
    return "";
}

std::string homeFolder() {
    std::string home = getEnv("USERPROFILE");
    return home.empty() ? std::string("C:\\") : home;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '\\' || last == '/') return folder + name;
    return folder + "\\" + name;
}

bool fileInfo(const std::string& path, int64_t& modified, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(wideOf(path).c_str(), GetFileExInfoStandard, &data)) return false;
    modified = unixSeconds(data.ftLastWriteTime);
    size = joinHalves(data.nFileSizeHigh, data.nFileSizeLow);
    return true;
}

std::vector<DirEntry> listDirectory(const std::string& folder) {
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAW found {};
    // The pattern '*' matches every entry; an empty folder gives the bare pattern, which searches
    // the current directory.
    const HANDLE search = FindFirstFileW(wideOf(joinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        // Names that start with a dot are skipped, as in the POSIX listing.
        if (found.cFileName[0] == L'.') continue;
        DirEntry entry;
        entry.name = utf8Of(found.cFileName, wcslen(found.cFileName));
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.modified = unixSeconds(found.ftLastWriteTime);
        entry.size = joinHalves(found.nFileSizeHigh, found.nFileSizeLow);
        try {
            entries.push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    // Other programs may hold the file open for writing or deleting; it can still be read.
    const HANDLE file = CreateFileW(wideOf(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER fileSize {};
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart < 0 ||
        static_cast<uint64_t>(fileSize.QuadPart) > limit) {
        CloseHandle(file);
        return false;
    }
    const auto size = static_cast<size_t>(fileSize.QuadPart);
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        out.clear();
        CloseHandle(file);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const size_t left = size - done;
        const DWORD piece = left < kReadPiece ? static_cast<DWORD>(left) : kReadPiece;
        DWORD got = 0;
        // A got of zero means end of file after the file shrank since its size was read, and it
        // stops the loop just like an error.
        if (!ReadFile(file, out.data() + done, piece, &got, nullptr) || got == 0) break;
        done += got;
    }
    CloseHandle(file);
    // A short read keeps the full size; the unread tail is already zero.
    return done == size;
}

double nowSeconds() {
    struct Clock {
        LARGE_INTEGER frequency;
        LARGE_INTEGER origin;
    };
    static const Clock clock = [] {
        Clock c {};
        QueryPerformanceFrequency(&c.frequency);
        QueryPerformanceCounter(&c.origin);
        return c;
    }();
    LARGE_INTEGER now {};
    QueryPerformanceCounter(&now);
    // Whole seconds and remainder apart: ticks * 1e9 would overflow 64 bits within minutes.
    const int64_t ticks = now.QuadPart - clock.origin.QuadPart;
    const int64_t frequency = clock.frequency.QuadPart;
    // For example, a frequency of 10,000,000 and 25,000,000 ticks give 2 + 5,000,000 / 10,000,000
    // = 2.5 s.
    return static_cast<double>(ticks / frequency) +
           static_cast<double>(ticks % frequency) / static_cast<double>(frequency);
}

void pinModule() {
    HMODULE module = nullptr;
    // The address of pinModule names this module. The PIN flag keeps the module loaded until the
    // process ends, so the handle is never released, and a failure is ignored.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pinModule), &module);
}

}  // namespace tmz
