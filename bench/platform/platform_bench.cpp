// tmz::readFile against cat and a plain read loop; tmz::listDirectory per entry against readdir.
// Ratios (best repetition of each) are printed after the run, e.g. --benchmark_repetitions=5. Files are made once in the system temp folder and removed.
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include "bench/support/best_time_reporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Declared here because posix_spawnp below passes it, so cat inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every byte counter reports this figure per iteration, so it must match what Fixture writes: 1
// MiB blocks until written reaches 200 MiB, exactly 200 blocks.
constexpr uint64_t kFileSize = 200ull << 20;
// The limit handed to readFile; at 256 MiB it sits above the 200 MiB file.
constexpr uint64_t kLimit = 256ull << 20;
// main divides the listing times by this, and BM_ListDirectory checks its count against it, so the
// folder must hold exactly this many visible files.
constexpr int kFolderEntries = 10000;

// Built once, on the first fixture() call; the root carries the process id so two runs at once
// never share files, and the destructor removes the whole tree at exit.
struct Fixture {
    fs::path root;
    std::string bigFile;
    std::string folder;

    Fixture() {
        root = fs::temp_directory_path() / ("tmz_platform_bench_" + std::to_string(::getpid()));
        fs::create_directories(root / "many");
        bigFile = (root / "big.bin").string();
        // One MiB of a repeating byte pattern (i * 7 + 3, truncated to char), written 200 times to
        // make the big file.
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + 3);
        std::ofstream out(bigFile, std::ios::binary);
        for (uint64_t written = 0; written < kFileSize; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        folder = (root / "many").string();
        for (int i = 0; i < kFolderEntries; ++i) {
            // Each file holds only its number as text; no name starts with '.', so readdirLoop
            // counts all of them.
            std::ofstream((root / "many" / ("Setup " + std::to_string(i) + ".xml")).string()) << i;
        }
    }
    // The error_code overload keeps a failed removal at exit from throwing.
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// A function-local static: constructed on first use, destroyed after main returns.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_CatToDevNull(benchmark::State& state) {
    const std::string& path = fixture().bigFile;
    // Points the child's descriptor 1 at /dev/null, so cat's output costs only its write calls.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "cat";
    // posix_spawnp wants non-const char* arguments, hence the mutable copies of "cat" and the
    // path.
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    char* argv[] = {cat, file.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // Searches PATH for cat; if it cannot start, the benchmark is marked failed and the loop
        // stops.
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start cat");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Ten iterations, for example, count as 10 × 200 MiB = 2000 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// What cat does: a 128 KiB buffer reused for every read.
void BM_PlainReadLoop(benchmark::State& state) {
    const std::string& path = fixture().bigFile;
    // 128 << 10 = 131072 bytes, allocated once outside the timed loop.
    std::vector<char> buffer(128 << 10);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // Stops on end of file (0) or an error (-1); the data itself is never looked at.
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The caller keeps its vector between reads.
void BM_ReadFileReused(benchmark::State& state) {
    const std::string& path = fixture().bigFile;
    // Declared outside the loop so its capacity carries over from one read to the next.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!tmz::readFile(path, out, kLimit)) state.SkipWithError("readFile failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The image loader's case: a fresh vector per file, so every page is new to the process.
void BM_ReadFileFresh(benchmark::State& state) {
    const std::string& path = fixture().bigFile;
    for (auto _ : state) {
        // Built and destroyed inside each iteration, so no capacity carries over.
        std::vector<uint8_t> out;
        if (!tmz::readFile(path, out, kLimit)) state.SkipWithError("readFile failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Reads the fixture folder with readdir, calling `each(dir, item)` for every visible entry.
template <class Each>
void readdirLoop(benchmark::State& state, Each each) {
    const std::string& folder = fixture().folder;
    size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* item = ::readdir(dir)) {
            // Skips every name starting with '.', which removes "." and ".." along with any hidden
            // file.
            if (item->d_name[0] == '.') continue;
            each(dir, item);
            ++entries;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(entries);
    }
    // Uses the count of the last pass; each pass lists the same folder.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}

void BM_BareReaddir(benchmark::State& state) {
    readdirLoop(state, [](DIR*, const dirent*) {});
}

// The floor for a listing with times and sizes: one stat per entry, nothing kept.
void BM_ReaddirWithStat(benchmark::State& state) {
    // Declared once outside the lambda and captured by reference, so every entry's stat reuses it.
    struct stat st {};
    readdirLoop(state, [&st](DIR* dir, const dirent* item) {
        ::fstatat(::dirfd(dir), item->d_name, &st, 0);
        benchmark::DoNotOptimize(st);
    });
}

void BM_ListDirectory(benchmark::State& state) {
    const std::string& folder = fixture().folder;
    size_t entries = 0;
    for (auto _ : state) {
        const std::vector<tmz::DirEntry> listing = tmz::listDirectory(folder);
        entries = listing.size();
        benchmark::DoNotOptimize(listing.data());
    }
    // Checks the last listing only, after timing has ended.
    if (entries != static_cast<size_t>(kFolderEntries)) state.SkipWithError("wrong entry count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}

// MinTime(2.0) and UseRealTime put "/min_time:2.000/real_time" into the run names; main's lookups
// build that same suffix, so changing either here needs a matching change there.
BENCHMARK(BM_CatToDevNull)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFileReused)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFileFresh)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareReaddir)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaddirWithStat)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListDirectory)->UseRealTime()->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();  // made before timing starts, so the file is in the page cache
    tmzbench::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Ratio of the best times of a and b; 0.0 when b's time is not positive.
    const auto ratio = [&reporter](const char* a, const char* b) {
        const double base = reporter.of(b);
        return base > 0.0 ? reporter.of(a) / base : 0.0;
    };
    const std::string suffix = "/min_time:2.000/real_time";
    const std::string cat = "BM_CatToDevNull" + suffix;
    const std::string loop = "BM_PlainReadLoop" + suffix;
    const std::string reused = "BM_ReadFileReused" + suffix;
    const std::string fresh = "BM_ReadFileFresh" + suffix;
    std::printf("\nreadFile 200 MiB, reused vector / cat:        %.3f\n", ratio(reused.c_str(), cat.c_str()));
    std::printf("readFile 200 MiB, fresh vector  / cat:        %.3f\n", ratio(fresh.c_str(), cat.c_str()));
    std::printf("readFile 200 MiB, reused vector / read loop:  %.3f\n", ratio(reused.c_str(), loop.c_str()));
    // Best times divided by the entry count and printed as ns after × 1e9; for example 2 ms over
    // 10000 entries gives 200 ns.
    const double perEntry = reporter.of("BM_ListDirectory/real_time") / kFolderEntries;
    const double barePerEntry = reporter.of("BM_BareReaddir/real_time") / kFolderEntries;
    const double statPerEntry = reporter.of("BM_ReaddirWithStat/real_time") / kFolderEntries;
    std::printf("listDirectory of %d files: %.1f ns per entry (readdir alone %.1f ns, "
                "readdir+fstatat %.1f ns, ratio to the latter %.2f)\n",
                kFolderEntries, perEntry * 1e9, barePerEntry * 1e9, statPerEntry * 1e9,
                statPerEntry > 0.0 ? perEntry / statPerEntry : 0.0);
    benchmark::Shutdown();
    return 0;
}
