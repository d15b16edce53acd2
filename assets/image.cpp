/*
 * Reads an image file, tells an animated GIF from a still picture by its first bytes, and decodes
 * either into an Image whose frames are reduced by a whole-number factor and premultiplied.
 * Animated decoding stops at the kept-frame limit worked out from the first frame's canvas, then
 * derives each frame's shown delay and the rectangle where it differs from the frame before. One
 * reduction routine serves both the kept frames (premultiplied) and downscaleBox (not). Failures
 * come back as an Image with ok false and an error text, never as null.
 */
#include "assets/image.h"

#include <algorithm>
#include <cstring>

#include "assets/image_codec.h"
#include "platform/platform.h"

namespace tmz {
namespace {

// Only the first four bytes are compared, and the file must be longer than six bytes; anything
// else goes to the still decoder.
bool looksAnimated(const uint8_t* bytes, size_t size) {
    return size > 6 && bytes[0] == 0x47 && bytes[1] == 0x49 && bytes[2] == 0x46 && bytes[3] == 0x38;
}

// Declared ahead so keepFrame can use it; the definition sits below, beside the downscaleBox
// overloads.
std::vector<uint8_t> reduce(const uint8_t* frame, int32_t width, int32_t height, int32_t factor, bool premultiply);

// One kept frame: reduced (or copied) from the decoder's full-size picture, then premultiplied,
// a row at a time while the row is still in cache.
std::vector<uint8_t> keepFrame(const uint8_t* source, int32_t width, int32_t height, int32_t factor) {
    return reduce(source, width, height, factor, true);
}

// maxFrames starts at 1 so the first frame is always decoded; that frame then fixes the factor,
// the image size and the real limit.
void decodeAnimated(Image& image, const uint8_t* bytes, size_t size, int32_t maxSide, uint64_t maxBytes,
                    uint64_t decodeBudget) {
    codec::GifFrames gif(bytes, size, decodeBudget);
    std::vector<int32_t> delays;
    int32_t canvasWidth = 0, canvasHeight = 0, factor = 1;
    uint64_t maxFrames = 1;
    // Frames past the cap are never decoded: the cap is known once the canvas size is.
    while (image.frames.size() < maxFrames && gif.next()) {
        // Later frames are reduced with this same width, height and factor.
        if (image.frames.empty()) {
            canvasWidth = gif.width();
            canvasHeight = gif.height();
            // A canvas without pixels ends the loop with no frame kept, so the image fails as "bad
            // gif".
            if (canvasWidth < 1 || canvasHeight < 1) break;
            factor = reductionFactor(canvasWidth, canvasHeight, maxSide);
            image.width = reducedSide(canvasWidth, factor);
            image.height = reducedSide(canvasHeight, factor);
            // A 100 x 100 canvas under a 2048 side keeps factor 1, so a frame costs 40000 bytes
            // and the limit is the smaller of maxBytes / 40000 and maxBytes / 256.
            maxFrames = keptFrameLimit(canvasWidth, canvasHeight, maxSide, maxBytes);
        }
        image.frames.push_back(keepFrame(gif.canvas(), canvasWidth, canvasHeight, factor));
        delays.push_back(gif.delayMs());
    }
    // Delays are turned into shown delays only after decoding, so each kept frame gets exactly
    // one.
    for (size_t i = 0; i < image.frames.size(); ++i) {
        image.delaysMs.push_back(frameDelayMs(delays.data(), delays.size(), i));
    }
    // A one-frame GIF leaves changes empty, like a still image; frame 0 is compared with the last
    // so that looping back also sends only a difference.
    if (image.frames.size() > 1) {
        for (size_t i = 0; i < image.frames.size(); ++i) {
            const auto& before = image.frames[i == 0 ? image.frames.size() - 1 : i - 1];
            image.changes.push_back(changedRect(before.data(), image.frames[i].data(), image.width, image.height));
        }
    }
    // Width and height are cleared on failure so a failed image never claims a size.
    image.ok = !image.frames.empty();
    if (!image.ok) {
        image.width = image.height = 0;
        image.error = "bad gif";
    }
}

// The header size is checked first; when readInfo cannot read it, the decode still runs and the
// decoder's budget is the only limit.
void decodeStillImage(Image& image, const uint8_t* bytes, size_t size, int32_t maxSide, uint64_t decodeBudget) {
    int32_t declaredWidth = 0, declaredHeight = 0;
    if (codec::readInfo(bytes, size, declaredWidth, declaredHeight) &&
        static_cast<uint64_t>(declaredWidth) * static_cast<uint64_t>(declaredHeight) * 4 > decodeBudget) {
        image.error = "image too large";
        return;
    }
    codec::Pixels pixels;
    std::string error;
    // A decode that succeeds with a side below one pixel is treated as a failure too.
    if (!codec::decodeStill(bytes, size, decodeBudget, pixels, error) || pixels.width < 1 || pixels.height < 1) {
        // The decoder's own size check (PNG refuses such headers before we can measure them)
        // says the same as ours, in our words.
        if (error == "too large") error = "image too large";
        image.error = error.empty() ? "decode failed" : error;
        return;
    }
    const int32_t factor = reductionFactor(pixels.width, pixels.height, maxSide);
    image.frames.push_back(keepFrame(pixels.data, pixels.width, pixels.height, factor));
    // A delay of 0 marks the picture as still.
    image.delaysMs.push_back(0);
    image.width = reducedSide(pixels.width, factor);
    image.height = reducedSide(pixels.height, factor);
    image.ok = true;
}

}  // namespace

// An empty file is reported the same way as one that cannot be read.
std::shared_ptr<Image> loadImage(const std::string& path, int32_t maxSide, uint64_t maxBytes) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, kImageFileLimit) || bytes.empty()) {
        auto image = std::make_shared<Image>();
        image->path = path;
        image->error = "cannot read file";
        return image;
    }
    return decodeImage(bytes.data(), bytes.size(), path, maxSide, maxBytes, kImageDecodeBudget);
}

std::shared_ptr<Image> decodeImage(const uint8_t* bytes, size_t size, const std::string& path, int32_t maxSide,
                                   uint64_t maxBytes, uint64_t decodeBudget) {
    auto image = std::make_shared<Image>();
    image->path = path;
    if (bytes == nullptr || size == 0) {
        image->error = "cannot read file";
    } else if (looksAnimated(bytes, size)) {
        decodeAnimated(*image, bytes, size, maxSide, maxBytes, decodeBudget);
    } else {
        decodeStillImage(*image, bytes, size, maxSide, decodeBudget);
    }
    return image;
}

namespace {

// Rows are built in a small buffer and appended, so the output is written once (no zero fill).
std::vector<uint8_t> reduce(const uint8_t* frame, int32_t width, int32_t height, int32_t factor, bool premultiply) {
    const int32_t k = std::max(factor, 1);
    const size_t w = static_cast<size_t>(reducedSide(width, k));
    const size_t h = static_cast<size_t>(reducedSide(height, k));
    std::vector<uint8_t> out;
    if (w == 0 || h == 0) return out;
    // Blocks are k x k, except across a side shorter than k, which is averaged whole.
    const int32_t kx = std::min(k, width), ky = std::min(k, height);
    out.reserve(w * h * 4);
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t rowBytes = w * 4;
    // This holds when the factor is 1 or when both sides are one pixel; rows are copied without
    // their tail and premultiplied in place.
    if (kx == 1 && ky == 1) {
        for (size_t y = 0; y < h; ++y) {
            out.insert(out.end(), frame + y * stride, frame + y * stride + rowBytes);
            if (premultiply) premultiplyAlpha(out.data() + y * rowBytes, rowBytes);
        }
        return out;
    }
    std::vector<uint8_t> row(rowBytes);
    uint8_t* o = row.data();
    // The four-pixel average is truncated by the shift, like the general path.
    if (kx == 2 && ky == 2) {
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* a = frame + 2 * y * stride;
            const uint8_t* b = a + stride;
            for (size_t x = 0; x < rowBytes; x += 4) {
                for (size_t c = 0; c < 4; ++c) {
                    const size_t s = 2 * x + c;
                    o[x + c] = static_cast<uint8_t>((a[s] + a[s + 4] + b[s] + b[s + 4]) >> 2);
                }
            }
            if (premultiply) premultiplyAlpha(o, rowBytes);
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
    // Sums reach 255·area at most; below an area of 255² a 40-bit reciprocal divides them exactly.
    const uint64_t area = static_cast<uint64_t>(kx) * static_cast<uint64_t>(ky);
    const bool reciprocal = area < 255 * 255;
    // The multiplier is 2^40 / area rounded up; for area 9, a sum of 2295 maps back to 255.
    const uint64_t multiplier = ((uint64_t(1) << 40) + area - 1) / area;
    std::vector<uint32_t> sums(rowBytes);
    for (size_t y = 0; y < h; ++y) {
        // Sums restart for each output row; rows past h * ky are never read.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t j = 0; j < ky; ++j) {
            const uint8_t* source = frame + (y * static_cast<size_t>(ky) + static_cast<size_t>(j)) * stride;
            for (size_t x = 0; x < w; ++x) {
                const uint8_t* block = source + x * static_cast<size_t>(kx) * 4;
                uint32_t* sum = &sums[x * 4];
                for (int32_t i = 0; i < kx; ++i) {
                    sum[0] += block[4 * i];
                    sum[1] += block[4 * i + 1];
                    sum[2] += block[4 * i + 2];
                    sum[3] += block[4 * i + 3];
                }
            }
        }
        for (size_t i = 0; i < rowBytes; ++i) {
            o[i] = static_cast<uint8_t>(reciprocal ? (sums[i] * multiplier) >> 40 : sums[i] / area);
        }
        if (premultiply) premultiplyAlpha(o, rowBytes);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

// Same reduction as the kept frames, but alpha is left unmultiplied.
std::vector<uint8_t> downscaleBox(const uint8_t* frame, int32_t width, int32_t height, int32_t factor) {
    return reduce(frame, width, height, factor, false);
}

std::vector<uint8_t> downscaleBox(const std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t factor) {
    // A buffer shorter than width x height x 4 yields an empty result; negative sizes count as
    // zero.
    if (frame.size() < static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4) {
        return {};
    }
    return downscaleBox(frame.data(), width, height, factor);
}

// Each colour channel becomes (c * a + 127) / 255: c 200 with a 128 gives 100. Alpha stays as it
// is, and bytes past the last whole pixel are left alone.
void premultiplyAlpha(uint8_t* frame, size_t bytes) {
    size_t i = 0;
    for (; i + 3 < bytes; i += 4) {
        // Opaque runs are the common case: test four pixels at once.
        if ((i & 15) == 0 && i + 15 < bytes) {
            uint32_t p[4];
            std::memcpy(p, frame + i, 16);
            if (((p[0] & p[1] & p[2] & p[3]) >> 24) == 0xFF) {
                i += 12;
                continue;
            }
        }
        const uint32_t a = frame[i + 3];
        if (a == 255) continue;
        frame[i] = static_cast<uint8_t>((frame[i] * a + 127) / 255);
        frame[i + 1] = static_cast<uint8_t>((frame[i + 1] * a + 127) / 255);
        frame[i + 2] = static_cast<uint8_t>((frame[i + 2] * a + 127) / 255);
    }
}

void premultiplyAlpha(std::vector<uint8_t>& frame) { premultiplyAlpha(frame.data(), frame.size()); }

PixelRect PixelRect::united(const PixelRect& other) const {
    // An empty rectangle gives the other one back, so a default PixelRect can start an
    // accumulation.
    if (empty()) return other;
    if (other.empty()) return *this;
    return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

PixelRect changedRect(const uint8_t* before, const uint8_t* after, int32_t width, int32_t height) {
    // The span starts inverted, so the first differing row sets both sides.
    PixelRect rect{width, height, 0, 0};
    // A picture without pixels has nothing to compare and yields an empty rectangle.
    if (width < 1 || height < 1) return {};
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = before + static_cast<size_t>(y) * rowBytes;
        const uint8_t* b = after + static_cast<size_t>(y) * rowBytes;
        if (std::memcmp(a, b, rowBytes) == 0) continue;
        rect.y0 = std::min(rect.y0, y);
        rect.y1 = y + 1;
        // Only columns outside the span found so far need looking at.
        int32_t left = 0;
        while (left < rect.x0 && std::memcmp(a + 4 * left, b + 4 * left, 4) == 0) ++left;
        // For a width of 10 with the first difference in columns 3 to 5, left stops at 3 and right
        // at 6; a later row differing at column 1 only widens x0.
        rect.x0 = std::min(rect.x0, left);
        int32_t right = width;
        while (right > rect.x1 && std::memcmp(a + 4 * (right - 1), b + 4 * (right - 1), 4) == 0) --right;
        rect.x1 = std::max(rect.x1, right);
    }
    // When no row differs, y1 stays 0 and the empty default is returned.
    return rect.empty() ? PixelRect{} : rect;
}

int32_t frameDelayMs(const int32_t* delays, size_t count, size_t index) {
    // A missing list or an index past its end falls back to the default delay; otherwise short
    // delays are raised to the minimum.
    if (delays == nullptr || index >= count) return kDefaultFrameDelayMs;
    return shownDelayMs(delays[index]);
}

}  // namespace tmz
