/*
 * Tests the tmz platform layer: UTF-8 and UTF-16 conversion, byte-string helpers, path joining,
 * environment and folder lookup, file reading, file info, directory listing and the clock. Tests
 * that touch the environment go through ScopedVariable, which reads the current value with
 * readVariable before writing the new one and puts it back in its destructor, so each test leaves
 * the process environment as it found it. File tests derive from PlatformFiles, whose SetUp makes
 * a fresh folder under the system temp directory and whose TearDown removes it. Its write helper
 * returns the UTF-8 path built by tmz::joinPath, the same form the code under test receives. Each
 * platform branch uses either the wide Windows API or POSIX calls, with the separator and
 * home-variable constants chosen to match.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The separator joinPath inserts on Windows, the variable homeFolder reads there, and the value a
// test expects from homeFolder when that variable is unset.
constexpr const char* kSep = "\\";
constexpr const char* kHomeVariable = "USERPROFILE";
constexpr const char* kHomeFallback = "C:\\";
#else
// The POSIX counterparts of the three Windows constants above.
constexpr const char* kSep = "/";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kHomeFallback = "/";
#endif

// é, € and an emoji: two, three and four UTF-8 bytes (the emoji is a surrogate pair in UTF-16).
const std::string kOddName = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.xml";

#ifdef _WIN32
// Windows calls take wchar_t strings, so each 16-bit unit from tmz::toWide is copied into a
// std::wstring.
std::wstring wchars(const std::string& text) {
    const tmz::WideString wide = tmz::toWide(text);
    return std::wstring(wide.begin(), wide.end());
}
#endif

// Returns nullopt only when the variable is absent, which tmz::getEnv cannot show because it gives
// "" for both unset and empty. With a null buffer GetEnvironmentVariableW returns 0 only for a
// missing variable.
std::optional<std::string> readVariable(const char* name) {
#ifdef _WIN32
    const std::wstring wideName = wchars(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    return tmz::getEnv(name);
#else
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
#endif
}

// A nullopt value removes the variable (a null value for SetEnvironmentVariableW, unsetenv on
// POSIX); otherwise the variable is overwritten, which is why setenv gets 1 as its third argument.
void writeVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The temporary wstrings from wchars live until the end of the full expression, so their c_str
    // pointers stay valid for the whole call.
    SetEnvironmentVariableW(wchars(name).c_str(), value ? wchars(*value).c_str() : nullptr);
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Sets or clears a variable for one test and puts the old value back afterwards.
class ScopedVariable {
public:
    // The member initializer reads the old value before the body writes the new one, so the
    // destructor restores the value from before the test.
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : name(name), saved(readVariable(name)) {
        writeVariable(name, value);
    }
    ~ScopedVariable() { writeVariable(name, saved); }

private:
    // Only the pointer is stored, so the caller's string must outlive the object; every use here
    // passes a literal or one of the constants above.
    const char* name;
    std::optional<std::string> saved;
};

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name makes the folder easy to find, and the steady-clock count keeps repeated
        // runs apart; u8path reads the name as UTF-8.
        root = fs::temp_directory_path() /
               fs::u8path(std::string("tmz_platform_") + info->name() + "_" +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root);
        rootUtf8 = root.u8string();
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = root / fs::u8path(name);
        // Binary mode stores the bytes unchanged, with no newline translation on Windows.
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(file.good()) << name;
        // The path is built with joinPath rather than std::filesystem, so tests see whatever
        // separator joinPath picks.
        return tmz::joinPath(rootUtf8, name);
    }

    fs::path root;
    std::string rootUtf8;
};

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// --- text conversion ---

TEST(PlatformText, ConversionRoundTrips) {
    // Each case is checked in both directions. The last case uses explicit-length constructors so
    // the embedded NUL stays in the string instead of ending it after 'a'.
    const struct {
        std::string utf8;
        tmz::WideString wide;
    } cases[] = {
        {"", u""},
        {"Resolume Arena", u"Resolume Arena"},
        {kOddName, u"\u00E9\u20AC\U0001F600.xml"},
        {std::string("a\0b", 3), tmz::WideString(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tmz::toWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(tmz::toUtf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(PlatformText, MalformedInputIsReplacedNotRejected) {
    // 0xFF never occurs in UTF-8, and 0x80 is a continuation byte with no lead byte; each becomes
    // one U+FFFD and the letters around it are kept.
    EXPECT_EQ(tmz::toWide("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(tmz::toWide("a\x80" "b"), u"a\uFFFDb");
    // A sequence cut short keeps the text around it.
    const tmz::WideString cut = tmz::toWide("x\xE2\x82" "y");
    // Checking the size first keeps front and back in range. Only the presence of a U+FFFD is
    // checked, not how many replace the cut sequence.
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.front(), u'x');
    EXPECT_EQ(cut.back(), u'y');
    EXPECT_NE(cut.find(u'\uFFFD'), tmz::WideString::npos);
    // A lone surrogate becomes U+FFFD in UTF-8.
    const tmz::WideString lone{u'a', static_cast<char16_t>(0xD800), u'b'};
    // EF BF BD is the UTF-8 form of U+FFFD.
    EXPECT_EQ(tmz::toUtf8(lone), "a\xEF\xBF\xBD" "b");
}

// --- byte-string helpers ---

TEST(PlatformStrings, ToLowerChangesOnlyAsciiLetters) {
    // Only A to Z change. The neighbours @ [ ` { and every byte of 0x80 or above stay as they are,
    // so multi-byte UTF-8 is never altered.
    const struct {
        std::string in, out;
    } cases[] = {
        {"\xC3\x84" "B", "\xC3\x84" "b"},  // ÄB gives Äb
        {"AZ@[`{az09", "az@[`{az09"},
        {"", ""},
        {"\xC0\xDA\xFF", "\xC0\xDA\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(tmz::toLower(c.in), c.out) << c.in;
}

TEST(PlatformStrings, TrimDropsControlBytesAndSpacesOnly) {
    // Leading and trailing bytes are dropped when they are spaces or control bytes such as NUL,
    // 0x01 and 0x1F. 0xA0 and the bytes of é are kept, so UTF-8 text at the edges is not cut.
    const struct {
        std::string in, out;
    } cases[] = {
        {" \t\r\n\v\f", ""},
        {"", ""},
        {"  Setup 1\r\n", "Setup 1"},
        {std::string("\0\x01x\x1F ", 5), "x"},
        {"\xC3\xA9 x \xC3\xA9", "\xC3\xA9 x \xC3\xA9"},  // é at both ends stays
        {"\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(tmz::trim(c.in), c.out) << c.in;
}

TEST(PlatformStrings, SplitKeepsEmptyFields) {
    using Fields = std::vector<std::string>;
    // n separators always give n + 1 fields. For example "," gives two empty fields, and "" gives
    // one.
    const struct {
        std::string in;
        Fields out;
    } cases[] = {
        {"1-3,5", {"1-3", "5"}},
        {"a,,b,", {"a", "", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {",", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(tmz::split(c.in, ','), c.out) << c.in;
}

TEST(PlatformStrings, AppendUtf8WritesTheBitPattern) {
    // As an example of the bit pattern, 0xE9 is 11101001; its low six bits 101001 go into 10xxxxxx
    // to give A9, and the remaining 00011 go into 110xxxxx to give C3.
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},  // surrogates are not validated
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x110000, "\xF4\x90\x80\x80"},  // nor is the top of the range
    };
    for (const auto& c : cases) {
        // Starting from "x" checks that appendUtf8 appends to the text rather than replacing it.
        std::string text = "x";
        tmz::appendUtf8(text, c.codePoint);
        // std::hex makes a failure print the code point in hexadecimal.
        EXPECT_EQ(text, "x" + c.bytes) << std::hex << c.codePoint;
    }
}

// --- paths, folders and variables ---

TEST(PlatformPaths, JoinPathAddsOneSeparator) {
    // A separator is added only when the folder does not already end in one. Both '\\' and '/'
    // count as an ending on every platform, and an empty folder yields the name alone.
    const struct {
        std::string folder, name, joined;
    } cases[] = {
        {"C:\\A", "b.xml", std::string("C:\\A") + kSep + "b.xml"},
        {"C:\\A\\", "b.xml", "C:\\A\\b.xml"},
        {"C:/A/", "b.xml", "C:/A/b.xml"},
        {"/home/u", "b.xml", std::string("/home/u") + kSep + "b.xml"},
        {"", "b.xml", "b.xml"},
        {"a//", "b", "a//b"},  // nothing is normalised
    };
    for (const auto& c : cases) EXPECT_EQ(tmz::joinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST(PlatformPaths, HomeFolderFallsBackWhenUnset) {
    {
        // Each block's ScopedVariable is destroyed at its closing brace, so the second block
        // starts from the restored original value.
        ScopedVariable home(kHomeVariable, std::nullopt);
        EXPECT_EQ(tmz::homeFolder(), kHomeFallback);
    }
    {
        ScopedVariable home(kHomeVariable, std::string("/profiles/\xC3\xA9va"));
        EXPECT_EQ(tmz::homeFolder(), "/profiles/\xC3\xA9va");
    }
}

TEST(PlatformPaths, GetEnvReadsUtf8AndUnsetIsEmpty) {
    const char* name = "TMZ_PLATFORM_TEST_VARIABLE";
    {
        ScopedVariable unset(name, std::nullopt);
        // An unset variable and an empty one both read as "".
        EXPECT_EQ(tmz::getEnv(name), "");
    }
    {
        ScopedVariable set(name, kOddName);
        EXPECT_EQ(tmz::getEnv(name), kOddName);
    }
}

TEST(PlatformPaths, DocumentsFolderIsKnown) {
#ifdef _WIN32
    // On Windows the folder comes from the system, so only a non-empty answer is checked.
    EXPECT_FALSE(tmz::knownFolder(tmz::KnownFolderId::Documents).empty());
#else
    // HOME is set for the whole test and restored last, after both XDG_DOCUMENTS_DIR scopes.
    // Without XDG_DOCUMENTS_DIR the result is $HOME/Documents; with it, the value is used
    // verbatim.
    ScopedVariable home("HOME", std::string("/home/tester"));
    {
        ScopedVariable xdg("XDG_DOCUMENTS_DIR", std::nullopt);
        EXPECT_EQ(tmz::knownFolder(tmz::KnownFolderId::Documents), "/home/tester/Documents");
    }
    {
        ScopedVariable xdg("XDG_DOCUMENTS_DIR", std::string("/data/Dokumente"));
        EXPECT_EQ(tmz::knownFolder(tmz::KnownFolderId::Documents), "/data/Dokumente");
    }
#endif
}

// --- files ---

TEST_F(PlatformFiles, ReadFileHonoursTheLimit) {
    const std::string content(4096 + 7, 'q');
    const std::string path = write("limit.bin", content);
    // Out is pre-filled so the checks show that readFile replaces its contents rather than
    // appending to them.
    std::vector<uint8_t> out{1, 2, 3};

    EXPECT_TRUE(tmz::readFile(path, out, content.size()));
    EXPECT_EQ(out, bytesOf(content));

    out = {1, 2, 3};
    // A limit equal to the size passes and one byte less fails, so the limit is inclusive; on
    // failure out ends empty, not partly filled.
    EXPECT_FALSE(tmz::readFile(path, out, content.size() - 1));
    EXPECT_TRUE(out.empty());
}

TEST_F(PlatformFiles, ReadFileOfEmptyFileSucceeds) {
    const std::string path = write("empty.xml", "");
    std::vector<uint8_t> out{9};
    // A limit of 0 still accepts a zero-byte file, and the earlier {9} is cleared.
    EXPECT_TRUE(tmz::readFile(path, out, 0));
    EXPECT_TRUE(out.empty());
}

TEST_F(PlatformFiles, ReadFileFailsOnMissingFileAndFolder) {
    std::vector<uint8_t> out{9};
    EXPECT_FALSE(tmz::readFile(tmz::joinPath(rootUtf8, "missing.xml"), out, 1 << 20));
    EXPECT_TRUE(out.empty());
    out = {9};
    // A folder path fails like a missing file, and out is cleared in both cases.
    EXPECT_FALSE(tmz::readFile(rootUtf8, out, 1 << 20));
    EXPECT_TRUE(out.empty());
}

TEST_F(PlatformFiles, ReadFileReadsLargeFilesWhole) {
    std::string content(3 * 1024 * 1024 + 11, '\0');
    // The bytes vary with position, so a chunk read twice, skipped or out of order would not
    // match. The size of 3 MiB + 11 is not a whole number of MiB.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + (i >> 12));
    const std::string path = write("big.bin", content);
    std::vector<uint8_t> out;
    ASSERT_TRUE(tmz::readFile(path, out, 256u << 20));
    // EXPECT_TRUE on == avoids gtest printing two 3 MiB vectors when the test fails.
    EXPECT_TRUE(out == bytesOf(content));
}

#ifdef __linux__
// Attribute files claim a full page but hold a few bytes: a short read by nature.
TEST(PlatformShortRead, KeepsFullSizeWithZeroTailAndFails) {
    const std::string path = "/sys/devices/system/cpu/online";
    int64_t modified = 0;
    uint64_t size = 0;
    // The test is skipped where that file is missing or reports a zero size.
    if (!tmz::fileInfo(path, modified, size) || size == 0) GTEST_SKIP() << "no sysfs here";
    std::vector<uint8_t> out;
    EXPECT_FALSE(tmz::readFile(path, out, 1 << 20));
    // out keeps the size that fileInfo reported, not the byte count actually read; the assert also
    // guards the indexing below.
    ASSERT_EQ(out.size(), size);
    EXPECT_NE(out[0], 0);  // the part that was read is kept
    EXPECT_EQ(out.back(), 0);
}

// A FIFO that nobody writes to must not block the reader (the worker would stall for good).
TEST(PlatformSpecialFiles, FifoIsRefusedAtOnce) {
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable array rather than a pointer to
    // a literal.
    char folder[] = "/tmp/tmz-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/pipe.xml";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::vector<uint8_t> out{1};
    // readFile must fail without blocking; a plain open of a FIFO would wait for a writer.
    EXPECT_FALSE(tmz::readFile(path, out, 1 << 20));
    EXPECT_TRUE(out.empty());
    ::unlink(path.c_str());
    ::rmdir(folder);
}
#endif

TEST_F(PlatformFiles, FileInfoReportsSizeAndTime) {
    const std::string path = write("info.xml", "12345");
    int64_t modified = 0;
    uint64_t size = 0;
    ASSERT_TRUE(tmz::fileInfo(path, modified, size));
    EXPECT_EQ(size, 5u);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The 600-second window allows for drift between the file system's clock and time().
    EXPECT_LT(std::abs(modified - now), 600) << modified << " vs " << now;

    EXPECT_TRUE(tmz::fileInfo(rootUtf8, modified, size));  // folders succeed as well
    EXPECT_FALSE(tmz::fileInfo(tmz::joinPath(rootUtf8, "missing"), modified, size));
}

TEST_F(PlatformFiles, ListDirectorySkipsDotNamesAndKeepsUtf8Names) {
    write("a.xml", "abc");
    // Names starting with '.' are left out whether they are files or folders, so ".hidden.xml" and
    // ".git" do not count.
    write(".hidden.xml", "x");
    write(kOddName, "odd content");
    fs::create_directory(root / "sub");
    fs::create_directory(root / ".git");

    std::vector<tmz::DirEntry> entries = tmz::listDirectory(rootUtf8);
    // No listing order is assumed. char_traits<char> compares bytes as unsigned char, so kOddName,
    // whose first byte is 0xC3, sorts after "sub".
    std::sort(entries.begin(), entries.end(),
              [](const tmz::DirEntry& x, const tmz::DirEntry& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.xml");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(entries[2].name, kOddName);
    EXPECT_EQ(entries[2].size, 11u);

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LT(std::abs(entries[0].modified - now), 600);

    // The listed name leads back to the file.
    std::vector<uint8_t> out;
    // Reading the file back through the listed name shows the UTF-8 name is a usable path.
    ASSERT_TRUE(tmz::readFile(tmz::joinPath(rootUtf8, entries[2].name), out, 1024));
    EXPECT_EQ(out, bytesOf("odd content"));
    int64_t modified = 0;
    uint64_t size = 0;
    EXPECT_TRUE(tmz::fileInfo(tmz::joinPath(rootUtf8, entries[2].name), modified, size));
    EXPECT_EQ(size, 11u);
}

TEST_F(PlatformFiles, ListDirectoryAcceptsTrailingSeparator) {
    write("b.xml", "");
    // The result matches a listing taken without the trailing separator.
    const std::vector<tmz::DirEntry> entries = tmz::listDirectory(rootUtf8 + kSep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "b.xml");
}

TEST_F(PlatformFiles, ListDirectoryOfMissingFolderOrFileIsEmpty) {
    // A missing folder and a plain file both give an empty vector, not an error.
    EXPECT_TRUE(tmz::listDirectory(tmz::joinPath(rootUtf8, "missing")).empty());
    const std::string file = write("plain.xml", "x");
    EXPECT_TRUE(tmz::listDirectory(file).empty());
}

// --- time ---

TEST(PlatformClock, NeverGoesBackwardsAndCountsSeconds) {
    const double start = tmz::nowSeconds();
    EXPECT_GE(start, 0.0);
    double last = start;
    // Over 100000 consecutive reads the value must never decrease.
    for (int i = 0; i < 100000; ++i) {
        const double now = tmz::nowSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double later = tmz::nowSeconds();
    // Seconds, not milliseconds or ticks: 50 ms of sleep is at least 0.04 and far below 60.
    EXPECT_GE(later - start, 0.04);
    EXPECT_LT(later - start, 60.0);
}

}  // namespace
