// Peak memory of reading hostile setups. Every C++ allocation of this program is counted, so the
// peak is the same under ASan (whose quarantine and shadow would blur the resident set) as in a
// release build.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "slices/watcher.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/temp_home.h"

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

// Header in front of each block: its size, padded so the block stays 16-byte aligned.
constexpr size_t kHeader = 16;

void* countedNew(size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    const int64_t live = liveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void countedDelete(void* block) {
    if (!block) return;
    void* raw = static_cast<char*>(block) - kHeader;
    liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(raw)));
    std::free(raw);
}

}  // namespace

void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void operator delete(void* block) noexcept { countedDelete(block); }
void operator delete[](void* block) noexcept { countedDelete(block); }
void operator delete(void* block, size_t) noexcept { countedDelete(block); }
void operator delete[](void* block, size_t) noexcept { countedDelete(block); }

namespace {

// Bytes by which the live allocations peaked above their level before `work`.
int64_t peakGrowth(const std::function<void()>& work) {
    const int64_t before = liveBytes.load();
    peakBytes.store(before);
    work();
    return peakBytes.load() - before;
}

constexpr size_t kMiB = 1u << 20;
constexpr size_t kLimit = tmz::kSetupFileLimit;

// `unit` repeated up to `size` bytes, between `head` and `tail`.
std::string repeated(const std::string& head, const std::string& unit, const std::string& tail,
                     size_t size = kLimit) {
    std::string text = head;
    text.reserve(size);
    while (text.size() + unit.size() + tail.size() <= size) text += unit;
    return text + tail;
}

struct BigCase {
    const char* what;
    std::function<std::string()> make;
};

// A whole scan on the worker, file reading included, for a 64 MiB setup: the peak stays within
// four times the file's size.
TEST(SetupMemory, SixtyFourMebibyteSetupsStayWithinFourTimesTheirSize) {
    const BigCase cases[] = {
        {"unquoted attributes", [] { return repeated("", "<a b=c d=e/>", ""); }},
        {"'=' inside one value", [] { return repeated("<a v=\"", "=", "\"/>"); }},
        {"quoted attributes", [] { return repeated("<a ", "b=''", "/>"); }},
        {"empty elements", [] { return repeated("", "<>", ""); }},
        {"'<' inside a comment", [] { return repeated("<!--", "<", "-->"); }},
        {"'<' and '=' inside a value", [] { return repeated("<a v=\"", "<a='", "\"/>"); }},
        {"references", [] { return repeated("<a v=\"", "&amp;", "\"/>"); }},
        {"a reference per value", [] { return repeated("<a ", "v='&lt;'", "/>"); }},
    };
    for (const BigCase& c : cases) {
        tmztest::TempHome home;
        const std::string text = c.make();
        ASSERT_LE(text.size(), kLimit);
        ASSERT_GT(text.size(), kLimit - 64) << c.what;
        home.write(tmztest::TempHome::presetPath("Resolume Arena", "big.xml"), text, 1000);
        const int64_t growth = peakGrowth([] { tmz::SliceWatcher::instance().scan(); });
        const double ratio = static_cast<double>(growth) / static_cast<double>(text.size());
        std::printf("%-28s peak %6.1f MiB, %.2f x the file\n", c.what,
                    static_cast<double>(growth) / kMiB, ratio);
        EXPECT_LE(ratio, 4.0) << c.what;
    }
}

}  // namespace
