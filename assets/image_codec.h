// The decoder behind tmz::loadImage: stb_image (our one translation unit of it), limited to
// PNG, BMP, GIF, PSD, JPEG and TGA, run under a per-decode allocation budget. A decoder assert
// or an allocation past the budget fails that decode only; nothing aborts the process.
// Worker thread (or any thread): every call keeps its accounting in thread-local state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tmz {

// Bytes that one decode may hold at once inside the decoder.
constexpr uint64_t kImageDecodeBudget = uint64_t(1) << 30;
// Largest side any header may declare.
constexpr int32_t kImageMaxDimension = 1 << 16;

namespace codec {

// An RGBA buffer that the decoder allocated; freed with the object.
class Pixels {
public:
    Pixels() = default;
    ~Pixels();
    Pixels(Pixels&& other) noexcept;
    Pixels& operator=(Pixels&& other) noexcept;
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    void reset();
};

// Width and height from the header alone; false when no built-in format recognises it.
bool readInfo(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height);

// Decodes the file's first picture as RGBA. On failure `error` holds the decoder's text
// (empty when it gave none).
bool decodeStill(const uint8_t* bytes, size_t size, uint64_t budget, Pixels& out, std::string& error);

// Reads an animated GIF one composited canvas at a time, so frames never asked for are never
// decoded. "Restore to previous" disposal restores from the canvas as it was before the frame.
class GifFrames {
public:
    GifFrames(const uint8_t* bytes, size_t size, uint64_t budget);
    ~GifFrames();
    GifFrames(const GifFrames&) = delete;
    GifFrames& operator=(const GifFrames&) = delete;

    // Decodes the next frame; false at the end of the stream or on an error.
    bool next();
    const uint8_t* canvas() const;  // width x height x 4 bytes, valid until the next call
    int32_t width() const;
    int32_t height() const;
    int32_t delayMs() const;  // of the frame last decoded
    const std::string& error() const { return error_; }

    struct State;

private:
    std::unique_ptr<State> state_;
    std::string error_;
};

// Peak bytes the decoder held during the last decode on this thread.
uint64_t lastDecodePeak();

}  // namespace codec
}  // namespace tmz
