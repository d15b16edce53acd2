// libFuzzer target: any bytes through the loader that tmz::loadImage uses after reading a
// file. "GIF8" inputs take the animated path and are also fed to the still decoder.
#include <cstddef>
#include <cstdint>

#include "assets/image.h"
#include "assets/image_codec.h"

namespace {

// Small limits keep each run quick and reach the downscale and the frame cap often.
constexpr uint64_t kFuzzDecodeBudget = 16u << 20;
constexpr uint64_t kFuzzFrameBudget = 4u << 20;

void checkImage(const tmz::Image& image, int32_t maxSide) {
    if (!image.ok) {
        if (image.error.empty() || !image.frames.empty()) __builtin_trap();
        return;
    }
    if (image.width > maxSide || image.height > maxSide || image.frames.empty()) __builtin_trap();
    if (image.width < 1 || image.height < 1) __builtin_trap();
    if (image.frames.size() != image.delaysMs.size()) __builtin_trap();
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    for (const auto& frame : image.frames) {
        if (frame.size() != bytes) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t maxSide = (size & 1) != 0 ? tmz::kImageMaxSide : 37;
    auto image = tmz::decodeImage(data, size, "fuzz", maxSide, kFuzzFrameBudget, kFuzzDecodeBudget);
    checkImage(*image, maxSide);
    if (size > 6 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F' && data[3] == '8') {
        tmz::codec::Pixels first;
        std::string error;
        tmz::codec::decodeStill(data, size, kFuzzDecodeBudget, first, error);
    }
    return 0;
}
