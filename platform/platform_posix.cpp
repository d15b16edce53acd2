// Platform services on Linux and macOS.
#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace tmz {

namespace {

// Stands in for each malformed sequence in both directions: toWide pushes it as one UTF-16 unit,
// and toUtf8 encodes it as three UTF-8 bytes.
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kReadPiece = 4u << 20;  // grows the buffer one piece ahead of each read
constexpr size_t kHugePage = 2u << 20;

// Below U+10000 the code point is a single unit; above that, the 20 bits left after subtracting
// 0x10000 form a surrogate pair. For example, U+1F600 becomes 0xF600, which gives a high unit of
// 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 + 0x200 = 0xDE00.
void appendUtf16(WideString& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// Large buffers fault in far fewer pages and TLB entries on 2 MiB pages.
void adviseHugePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
    // Rounds the start up and the end down to 2 MiB boundaries, so only whole huge pages inside
    // the buffer are advised. A 6 MiB buffer at 0x1001000 advises 0x1200000 to 0x1600000, and any
    // buffer under 2 MiB advises nothing.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

// Malformed input becomes U+FFFD, one per maximal ill-formed subsequence, as Windows does.
std::string toUtf8(const WideString& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = text[i];
        // A high surrogate followed by a low one makes one code point: 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600, which is four UTF-8 bytes. A high surrogate with no
        // low one after it, or a lone low one, becomes U+FFFD. Every other unit is encoded as it
        // is.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

WideString toWide(const std::string& text) {
    WideString out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow and the allowed range (low..high)
        // of the first one. The narrowed first range for E0, ED, F0 and F4 rejects overlong forms,
        // surrogates and values above U+10FFFF before any bits are kept.
        int need = 0;
        uint32_t codePoint = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            codePoint = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            codePoint = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const auto c = static_cast<unsigned char>(text[j]);
            if (c < low || c > high) break;
            codePoint = (codePoint << 6) | (c & 0x3F);
            // Only the first continuation byte has a narrowed range; every later one takes 80..BF.
            low = 0x80;
            high = 0xBF;
            ++j;
            ++got;
        }
        // A truncated or broken sequence gives one U+FFFD for the bytes taken so far. Then i = j
        // resumes at the byte that broke it, which is read again as a lead, so E2 82 41 gives
        // U+FFFD and then 'A'.
        if (got < need) {
            out.push_back(kReplacement);
        } else {
            appendUtf16(out, codePoint);
        }
        i = j;
    }
    return out;
}

// XDG_DOCUMENTS_DIR is taken from the environment as it is. Without it the folder is Documents
// under the home folder, so an unset HOME gives /Documents.
std::string knownFolder(KnownFolderId id) {
    switch (id) {
        case KnownFolderId::Documents: {
            std::string documents = getEnv("XDG_DOCUMENTS_DIR");
            if (!documents.empty()) return documents;
            return joinPath(homeFolder(), "Documents");
        }
    }
    // Reached only for an id outside the enum.
    return "";
}

std::string getEnv(const char* name) {
    const char* value = name ? std::getenv(name) : nullptr;
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = getEnv("HOME");
    return home.empty() ? std::string("/") : home;
}

// A '/' is added only when the folder does not already end in either slash. So ("/home/a", "x")
// gives /home/a/x, and an empty folder gives the name alone.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    return folder + "/" + name;
}

// stat follows links; on failure neither output is written.
bool fileInfo(const std::string& path, int64_t& modified, uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    modified = static_cast<int64_t>(st.st_mtime);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::vector<DirEntry> listDirectory(const std::string& folder) {
    std::vector<DirEntry> entries;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        // Skips every name that starts with a dot, so hidden entries go along with . and ..
        if (item->d_name[0] == '.') continue;
        DirEntry entry;
        entry.name = item->d_name;
        // If both lookups fail, the entry stays in the list as a non-directory with time and size
        // 0.
        struct stat st {};
        // Follow links like the Windows listing reports targets; a dangling link reports itself.
        if (::fstatat(dirFd, item->d_name, &st, 0) == 0 ||
            ::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.modified = static_cast<int64_t>(st.st_mtime);
            entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
        }
        // Running out of memory ends the listing early, and what was gathered so far is returned.
        try {
            entries.push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    ::closedir(dir);
    return entries;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    // Non-blocking open: a FIFO under the chosen name must not hold the worker forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Only a regular file no bigger than limit is read; a FIFO, device or directory is refused
    // before any read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto size = static_cast<size_t>(st.st_size);
    try {
        // Reserving the whole size first means the later resize() calls never reallocate, so the
        // huge-page advice covers the buffer the data lands in.
        out.reserve(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return false;
    }
    adviseHugePages(out.data(), size);
    // The buffer grows one piece ahead of each read, so the zero fill of resize() stays in the
    // cache instead of sweeping the whole buffer once more before the data arrives.
    size_t done = 0;
    bool failed = false;
    while (done < size && !failed) {
        // Pieces are 4 MiB except the last, so a 10 MiB file is read as 4, 4 and 2 MiB.
        const size_t piece = size - done < kReadPiece ? size - done : kReadPiece;
        out.resize(done + piece);
        size_t filled = 0;
        while (filled < piece) {
            const ssize_t got = ::read(fd, out.data() + done + filled, piece - filled);
            // A signal before any data arrives retries the read. A return of zero (end of file
            // after the file shrank) or any other error stops all reading.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                failed = true;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        done += filled;
    }
    ::close(fd);
    // A short read keeps the full size with the unread tail zero-filled.
    out.resize(size);
    // True only when every byte of the size seen at open was read.
    return done == size;
}

double nowSeconds() {
    // The origin is taken once, on the first call, as a function-local static.
    static const timespec origin = [] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now;
    }();
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto seconds = static_cast<double>(now.tv_sec - origin.tv_sec);
    // The nanosecond difference may be negative and then borrows from the seconds: an origin of
    // 5.9 s and a reading of 7.1 s give 2 + (-0.8) = 1.2.
    const auto nanos = static_cast<double>(now.tv_nsec - origin.tv_nsec);
    return seconds + nanos / 1e9;
}

void pinModule() {
    Dl_info info {};
    // Returns without pinning when the address cannot be mapped to a loaded file.
    if (::dladdr(reinterpret_cast<void*>(&pinModule), &info) == 0 || !info.dli_fname) return;
    // Only marks the already loaded module (no second copy); the handle is kept on purpose.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
}

}  // namespace tmz
