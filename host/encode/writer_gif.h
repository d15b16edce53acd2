// The GIF writer, and its pure pieces: frame delays, the palette's nearest colours and the LZW
// coder.
#pragma once

#include "host/encode/writer.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tmzhost {

// The delay of each of `frames` frames at `fps`, in hundredths of a second: frame k lasts
// round(100 (k + 1) / fps) - round(100 k / fps), so the delays add up to the loop's length
// rounded once, not once a frame.
std::vector<uint16_t> gifDelays(uint32_t frames, double fps);

// Appends the image data of a GIF frame of 8-bit palette indices: the code size, the LZW codes
// in sub-blocks, the empty block that ends them.
void appendGifLzw(const uint8_t* indices, size_t count, std::vector<uint8_t>& out);

// A GIF's palette: the nearest of its colours (in RGB, as a viewer measures the difference) for
// each pixel of an opaque frame. Every frame maps to the same table, so what stands still stays
// the same index and only what moved is written again.
class GifPalette {
public:
    GifPalette(const uint8_t (*colours)[3], size_t count);
    // The index of the colour nearest to (r, g, b); the lowest index among equals.
    uint8_t nearest(uint8_t r, uint8_t g, uint8_t b) const;
    // One index per pixel of `rgba` (its alpha is not read).
    void remap(const std::vector<uint8_t>& rgba, std::vector<uint8_t>& indices);

private:
    struct Entry {
        uint8_t r, g, b, index;
    };
    static constexpr int kCacheBits = 16;
    static constexpr size_t kCacheSize = size_t(1) << kCacheBits;
    std::vector<Entry> byGreen_;
    std::vector<uint32_t> cache_;  // colours seen: colour << 8 | index
};

std::unique_ptr<FrameWriter> openGifWriter(const OutputSettings& settings, std::string& error);

}  // namespace tmzhost
