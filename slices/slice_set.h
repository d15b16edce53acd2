// The host's slice layout as read from one advanced output file: composition size and the
// enabled slices with their input rectangles and outlines, in composition pixels (origin
// top-left, y downwards). A published set is immutable and shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmz {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Slice {
    std::string name;             // the layer's Common / Name parameter
    std::string screen;           // name of the screen holding it
    std::array<Point, 4> rect;    // input rectangle corners in file order
    std::vector<Point> points;    // the outline that is drawn
    bool isPolygon = false;
    Point boundsMin;
    Point boundsMax;
    int32_t number = 0;           // 1-based position in its set
    // Indices into `points`, three per triangle: worked out once when the set is read, so the
    // render thread never triangulates.
    std::vector<int32_t> triangles;
};

struct SliceSet {
    std::string path;
    std::string name;       // file name without its last 4 characters
    bool isLive = false;    // the host's live setup file (ffgl::kLiveSetupFile)
    int64_t modified = 0;

    double compWidth = 0.0;
    double compHeight = 0.0;
    std::vector<Slice> slices;
    uint64_t contentHash = 0;

    // The root element's presetFile attribute: some hosts write the live file as a mere
    // pointer to the active preset. Not part of contentHash.
    std::string presetFile;

    // False when the text cannot be read as a document; the set is then left untouched.
    bool parse(std::string_view text);

    // The slices chosen by a "Slices" text, in the set's order.
    std::vector<const Slice*> filter(const std::string& text) const;
};

// Slices per set, over all screens: later layers are not read.
constexpr size_t kMaxSlices = 4095;

// "*" any run of bytes, "?" one byte; byte-wise and case-sensitive.
bool wildcardMatch(const std::string& pattern, const std::string& text);

// The subsystem's FNV-1a (own seed), multi-byte values as little-endian bytes.
constexpr uint64_t kFnvSeed = 0x14650fb0739d0383ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

inline uint64_t fnvBytes(uint64_t state, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) state = (state ^ bytes[i]) * kFnvPrime;
    return state;
}

inline uint64_t fnvU64(uint64_t state, uint64_t value) {
    for (int i = 0; i < 8; ++i) state = (state ^ ((value >> (8 * i)) & 0xFF)) * kFnvPrime;
    return state;
}

inline uint64_t fnvU32(uint64_t state, uint32_t value) {
    for (int i = 0; i < 4; ++i) state = (state ^ ((value >> (8 * i)) & 0xFF)) * kFnvPrime;
    return state;
}

uint64_t fnvDouble(uint64_t state, double value);

}  // namespace tmz
