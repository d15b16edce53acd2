// What decoding and playback do to an animated picture: the size its frames are kept at, how
// many frames are kept, and how long each one stays on screen. Plain rules in a header only:
// the module's decoder and playback follow them, and the export host plans a loop's length
// with them without linking code that runs in a module.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tmz {

constexpr uint64_t kImageFileLimit = 0x10000000;  // larger files are not read
constexpr int32_t kImageMaxSide = 2048;
constexpr uint64_t kImageFrameBudget = 0xC000000;  // pixel bytes one animation may keep
constexpr uint64_t kFrameOverheadBytes = 256;      // what a kept frame costs besides its pixels
// Shorter delays (many files say 0 or 1 hundredth) play this long.
constexpr int32_t kMinFrameDelayMs = 20;
// Frames one playback step may pass on the module's own clock (a slower frame rate lets the
// animation lag); on the host's time, a step past more than these uploads the whole picture.
constexpr int kMaxFrameAdvances = 8;

// The smallest k >= 1 with width / k <= maxSide and height / k <= maxSide.
inline int32_t reductionFactor(int32_t width, int32_t height, int32_t maxSide) {
    const int64_t limit = std::max<int64_t>(maxSide, 1) + 1;
    const int64_t k = std::max<int64_t>(std::max<int64_t>(width, 0) / limit, std::max<int64_t>(height, 0) / limit) + 1;
    return static_cast<int32_t>(k);
}

// side / factor, but never below one pixel for a side of at least one: a picture far thinner
// than the factor keeps its short side (and a finite aspect).
inline int32_t reducedSide(int32_t side, int32_t factor) {
    if (side < 1) return 0;
    return std::max(side / std::max(factor, 1), 1);
}

// How many frames of an animation with this canvas are decoded and played; later ones never are.
inline uint64_t keptFrameLimit(int32_t canvasWidth, int32_t canvasHeight, int32_t maxSide, uint64_t maxBytes) {
    const int32_t factor = reductionFactor(canvasWidth, canvasHeight, maxSide);
    const uint64_t width = static_cast<uint64_t>(reducedSide(canvasWidth, factor));
    const uint64_t height = static_cast<uint64_t>(reducedSide(canvasHeight, factor));
    const uint64_t frameBytes = std::max<uint64_t>(1, width * height * 4);
    // Tiny frames still cost a vector each: a file of millions of 1 x 1 frames stays within the budget too.
    return std::min(std::max<uint64_t>(1, maxBytes / frameBytes),
                    std::max<uint64_t>(1, maxBytes / kFrameOverheadBytes));
}

// How long a frame whose file gives `fileDelayMs` stays on screen.
constexpr int32_t shownDelayMs(int32_t fileDelayMs) {
    return fileDelayMs < kMinFrameDelayMs ? kMinFrameDelayMs : fileDelayMs;
}

}  // namespace tmz
