// What the soak programs share: pictures good and bad, hostile values, the thread that rewrites
// setup and picture files underneath the modules, and process figures (resident memory, thread
// CPU time).
#pragma once

#include "ffgl/host_folders.h"
#include "tests/assets/image_files.h"
#include "tests/slices/setup_xml.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <psapi.h>
#else
#include <time.h>
#endif

namespace tmzsoak {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Resident memory of this process in bytes (VmRSS; the working set on Windows).
inline uint64_t residentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
#endif
}

// CPU time of the calling thread, to tell a slow frame from one the scheduler held back.
inline double threadCpuMs() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
#endif
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

inline std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The pictures a file parameter is switched among. Good ones never change, so a failure logged
// for one of them is a fault; every bad one fails on every load.
struct Pictures {
    fs::path root;
    std::vector<std::string> good;
    std::string big;        // decodes to the largest texture; loads take a while
    std::vector<std::string> bad;
    std::string rewritten;  // flips between good and broken bytes under the churn thread
    std::string longText;   // longer than the 8 KiB a text parameter keeps

    explicit Pictures(const fs::path& folder) : root(folder) {
        fs::create_directories(root);
        const auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
            writeBytes(root / name, bytes);
            return (root / name).string();
        };
        good.push_back(put("red.tga", tmztest::makeTga(64, 64, solid(64, 64, 255, 0, 0))));
        good.push_back(put("green.png", tmztest::makePng(128, 96, solid(128, 96, 0, 255, 0, 200))));
        good.push_back(put("wide.tga", tmztest::makeTga(512, 128, solid(512, 128, 0, 0, 255))));
        good.push_back(put("anim.gif", tmztest::makeGif(32, 32, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
                                                        {tmztest::gifRect(0, 0, 32, 32, 1, 4),
                                                         tmztest::gifRect(8, 8, 16, 16, 2, 4),
                                                         tmztest::gifRect(0, 0, 32, 32, 3, 4)})));
        good.push_back(put("square.png", tmztest::makePng(300, 300, solid(300, 300, 255, 255, 0))));
        // Larger than the 2048 side limit: decoded and then reduced.
        big = put("big.tga", tmztest::makeTga(2600, 2200, solid(2600, 2200, 200, 100, 50)));

        std::mt19937 rng(7);
        bad.push_back((root / "missing.png").string());
        bad.push_back((root / "gone" / "deeper.gif").string());
        bad.push_back(put("noise.png", randomBytes(rng, 4096)));
        bad.push_back(put("empty.tga", {}));
        bad.push_back(put("liar.png", tmztest::makePngHeader(40000, 40000)));
        {
            auto cut = tmztest::makePng(64, 64, solid(64, 64, 1, 2, 3));
            cut.resize(cut.size() / 3);
            bad.push_back(put("cut.png", cut));
        }
        fs::create_directories(root / "folder.png");
        bad.push_back((root / "folder.png").string());

        rewritten = put("changing.png", tmztest::makePng(48, 48, solid(48, 48, 9, 9, 9)));
        longText = (root / "long_").string();
        while (longText.size() < 8192 + 512) longText += "abcdefghijklmnopqrstuvwxyz0123456789";
        longText += ".png";
    }

    // What a file parameter is switched to: mostly good or bad pictures, sometimes the
    // rewritten one, the big one, nothing, or a text past the 8 KiB a parameter keeps.
    std::string pick(std::mt19937& rng) const {
        const uint32_t roll = rng() % 100;
        if (roll < 40) return good[rng() % good.size()];
        if (roll < 65) return bad[rng() % bad.size()];
        if (roll < 78) return rewritten;
        if (roll < 84) return big;
        if (roll < 94) return "";
        return longText;
    }
};

// Floats a host or a broken preset might send: NaN, infinities, huge and denormal values, or
// plain values well past every range.
inline float hostileFloat(std::mt19937& rng) {
    static const float table[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  1e30f, -1e30f, 1e9f, -1e9f, 1e-40f, -0.0f, 0.0f, 1.0f, -1.0f, 64.0f, 65.0f, 400.0f, 7000.0f};
    if (rng() % 2 == 0) return table[rng() % (sizeof table / sizeof table[0])];
    return std::uniform_real_distribution<float>(-20.0f, 500.0f)(rng);
}

// An option or on/off value: indexes past either end, fractions, NaN.
inline float hostileIndex(std::mt19937& rng, int count) {
    switch (rng() % 6) {
        case 0: return -1.0f - float(rng() % 5);
        case 1: return float(count + int(rng() % 5));
        case 2: return std::numeric_limits<float>::quiet_NaN();
        case 3: return float(rng() % 1000) / 100.0f;
        default: return float(rng() % uint32_t(std::max(count, 1)));
    }
}

inline std::string hostileText(std::mt19937& rng) {
    static const char* table[] = {"all", "", "1,3-5", "Left*", "LED Wall/*", "auto", "live", "Stage", "Wall",
                                  "nothing called this", "1-4294967295", ",,,-,", "*", "?*?*?*", "0", "-3"};
    if (rng() % 8 != 0) return table[rng() % (sizeof table / sizeof table[0])];
    std::string big(8192 + rng() % 256, ' ');  // 8 KiB and a little more
    for (auto& c : big) c = static_cast<char>(32 + rng() % 95);
    return big;
}

// Where the setup files live under a Documents folder.
inline std::vector<fs::path> setupFiles(const fs::path& documents) {
    const fs::path arena = documents / ffgl::kHostAppFolders[0], avenue = documents / ffgl::kHostAppFolders[1];
    return {arena / ffgl::kLiveSetupFile, arena / ffgl::kSetupPresetsFolder / "Stage.xml",
            arena / ffgl::kSetupPresetsFolder / "Wall.xml", avenue / ffgl::kLiveSetupFile};
}

inline std::string randomSetup(std::mt19937& rng) {
    std::vector<tmztest::Layer> layers;
    const int count = 1 + int(rng() % 8);
    for (int i = 0; i < count; ++i) {
        const double x = double(rng() % 1700), y = double(rng() % 900);
        const double w = 20 + double(rng() % 600), h = 20 + double(rng() % 400);
        std::string name = (i % 2 ? "Left " : "LED Wall/") + std::to_string(i);
        if (rng() % 4 == 0)
            layers.push_back(tmztest::polygon(name, tmztest::box(x, y, x + w, y + h),
                                              {{x, y}, {x + w, y + h / 3}, {x + w / 2, y + h}, {x, y + h / 2}}));
        else
            layers.push_back(tmztest::slice(name, tmztest::box(x, y, x + w, y + h)));
    }
    return tmztest::setupXml({{"Screen " + std::to_string(rng() % 3), layers}}, 1920, 1080);
}

inline void writeSetups(const fs::path& documents, std::mt19937& rng) {
    for (const fs::path& file : setupFiles(documents)) {
        fs::create_directories(file.parent_path());
        const std::string text = randomSetup(rng);
        writeBytes(file, {text.begin(), text.end()});
    }
}

// A thread that runs a loop until stopped; joined by stop() or on destruction. Declared as the
// owner's last member, it is joined before anything its loop uses goes away.
class LoopThread {
public:
    ~LoopThread() { stop(); }
    void start(std::function<void()> loop) {
        running_ = true;
        thread_ = std::thread(std::move(loop));
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    bool running() const { return running_; }

private:
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The third thread: every 100-400 ms rewrites, touches, truncates, deletes or garbles one setup
// file, and rewrites the changing picture with good or broken bytes.
class FileChurn {
public:
    FileChurn(fs::path documents, const Pictures& pictures, unsigned seed)
        : documents_(std::move(documents)), pictures_(pictures), rng_(seed) {}
    void start() {
        loop_.start([this] { run(); });
    }
    void stop() { loop_.stop(); }
    // When a setup file last changed, as steady-clock ticks (0: never).
    Clock::rep lastSetupChange() const { return lastSetupChange_.load(); }

    std::atomic<uint64_t> rewrites{0}, touches{0}, truncations{0}, deletions{0}, garbles{0}, pictureRewrites{0};

private:
    void run() {
        const auto files = setupFiles(documents_);
        while (loop_.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng_() % 300));
            const fs::path& file = files[rng_() % files.size()];
            std::error_code ignored;  // a reader may hold the file (Windows): skip this turn
            fs::create_directories(file.parent_path(), ignored);
            switch (rng_() % 5) {
                case 0: {
                    const std::string text = randomSetup(rng_);
                    writeBytes(file, {text.begin(), text.end()});
                    ++rewrites;
                    break;
                }
                case 1:
                    fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
                    ++touches;
                    break;
                case 2: {
                    const std::string text = randomSetup(rng_);
                    writeBytes(file, {text.begin(), text.begin() + long(rng_() % text.size())});
                    ++truncations;
                    break;
                }
                case 3:
                    fs::remove(file, ignored);
                    ++deletions;
                    break;
                default:
                    writeBytes(file, randomBytes(rng_, 64 + rng_() % 2000));
                    ++garbles;
                    break;
            }
            lastSetupChange_ = Clock::now().time_since_epoch().count();
            rewritePicture();
        }
    }

    void rewritePicture() {
        std::vector<uint8_t> bytes;
        switch (rng_() % 4) {
            case 0: bytes = tmztest::makePng(48, 48, solid(48, 48, 9, 9, 9)); break;
            case 1: bytes = tmztest::makeTga(200, 20, solid(200, 20, 90, 0, 90)); break;
            case 2: bytes = tmztest::makePng(48, 48, solid(48, 48, 1, 1, 1)); bytes.resize(bytes.size() / 2); break;
            default: bytes = randomBytes(rng_, 512); break;
        }
        writeBytes(pictures_.rewritten, bytes);
        ++pictureRewrites;
    }

    fs::path documents_;
    const Pictures& pictures_;
    std::mt19937 rng_;
    std::atomic<Clock::rep> lastSetupChange_{0};
    LoopThread loop_;
};

inline double percentile(std::vector<float> values, double p) {
    if (values.empty()) return 0.0;
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + long(at), values.end());
    return values[at];
}

inline double mib(uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace tmzsoak
