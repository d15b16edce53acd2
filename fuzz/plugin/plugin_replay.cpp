// Replays saved inputs of fuzz_plugin through the same harness, in passes over a fixed set, and
// prints the process's memory after each pass. Nothing is mutated or kept, so what grows from
// pass to pass is the module's, Mesa's or the allocator's, never libFuzzer's corpus or tables.
//   fuzz_plugin_replay PASSES FILE_OR_FOLDER...
// Columns: resident size, the heap in use (the sanitizer's count of live allocations, or
// glibc's when built without one), and the heap's mapped total. TMZ_REPLAY_PROFILE=N prints
// the sanitizer's heap profile of live allocations (top N percent) at the end.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Present only in a sanitizer build.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" size_t __sanitizer_get_heap_size() __attribute__((weak));
extern "C" void __sanitizer_print_memory_profile(size_t top_percent, size_t max_contexts) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

void report(int pass, size_t runs) {
    double used = 0, mapped = 0;
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        used = static_cast<double>(__sanitizer_get_current_allocated_bytes());
        mapped = static_cast<double>(__sanitizer_get_heap_size());
    } else {
        const struct mallinfo2 m = mallinfo2();
        used = static_cast<double>(m.uordblks + m.hblkhd);
        mapped = static_cast<double>(m.arena + m.hblkhd);
    }
    const double rss = static_cast<double>(statusKiB("VmRSS")) / 1024.0;
    const double hwm = static_cast<double>(statusKiB("VmHWM")) / 1024.0;
    std::printf("pass %4d runs %8zu rss %7.1f MiB hwm %7.1f MiB heap-used %7.1f MiB heap-mapped %7.1f MiB\n", pass,
                runs, rss, hwm, mib(used), mib(mapped));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PASSES FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    const int passes = std::atoi(argv[1]);
    std::vector<fs::path> paths;
    for (int i = 2; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) paths.push_back(entry.path());
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<uint8_t>> inputs;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::printf("%zu inputs, %d passes\n", inputs.size(), passes);
    size_t runs = 0;
    report(0, runs);
    for (int pass = 1; pass <= passes; ++pass) {
        for (const auto& input : inputs) {
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++runs;
        }
        report(pass, runs);
    }
    const char* top = std::getenv("TMZ_REPLAY_PROFILE");
    if (top != nullptr && __sanitizer_print_memory_profile != nullptr)
        __sanitizer_print_memory_profile(static_cast<size_t>(std::atoi(top)), 40);
    return 0;
}
