// Decoded image files: reading, decoding (still and animated GIF), whole-number downscaling and
// premultiplication. Pure code without GL; runs on the worker thread.
#pragma once

#include "assets/animation_rules.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tmz {

constexpr int32_t kDefaultFrameDelayMs = 100;  // when the decoder gives no delay list

// Pixels of a picture: columns x0 .. x1 - 1 of rows y0 .. y1 - 1, counted from the top left.
struct PixelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
    PixelRect united(const PixelRect& other) const;
};

// One decoded file; complete before it is published, never changed afterwards.
struct Image {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<uint8_t>> frames;  // RGBA, top row first, premultiplied
    std::vector<int32_t> delaysMs;             // one per frame; 0 for a still image
    // Animations: where each frame differs from the one before it (frame 0: from the last), so
    // that playback uploads only that part. Empty for a still image.
    std::vector<PixelRect> changes;
    std::string path;
    std::string error;
};

// Never null; failures come back through `ok` and `error`.
std::shared_ptr<Image> loadImage(const std::string& path, int32_t maxSide, uint64_t maxBytes);

// loadImage after the file has been read. `decodeBudget` caps what the decoder may hold.
std::shared_ptr<Image> decodeImage(const uint8_t* bytes, size_t size, const std::string& path, int32_t maxSide,
                                   uint64_t maxBytes, uint64_t decodeBudget);

// Box average over k x k blocks, per channel, remainder dropped. A side shorter than k is
// averaged whole into one pixel (sizes as reducedSide).
std::vector<uint8_t> downscaleBox(const uint8_t* frame, int32_t width, int32_t height, int32_t factor);
std::vector<uint8_t> downscaleBox(const std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t factor);

void premultiplyAlpha(uint8_t* frame, size_t bytes);
void premultiplyAlpha(std::vector<uint8_t>& frame);

// The smallest rectangle holding every pixel in which two frames of this size differ.
PixelRect changedRect(const uint8_t* before, const uint8_t* after, int32_t width, int32_t height);

// Delay of frame `index` as shown (shownDelayMs); kDefaultFrameDelayMs without a list.
int32_t frameDelayMs(const int32_t* delays, size_t count, size_t index);

}  // namespace tmz
