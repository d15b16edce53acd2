/*
 * Pixel work on RGBA8 buffers, four bytes a pixel. It covers a generated test picture, the copy
 * from top-row-first order into a padded bottom-row-first texture, two ways of turning a module's
 * premultiplied output into stored colour, and frame file names. The two alpha loops step four
 * bytes at a time and stop before any partial pixel at the end.
 */
#include "host/encode/image.h"

#include <algorithm>
#include <cstring>

namespace tmzhost {

Image makeTestPattern(uint32_t width, uint32_t height) {
    static const uint8_t kBars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.resize(size_t(width) * height * 4);
    // Integer division: for height 1080, rows 0 to 719 hold the bars and rows 720 to 1079 the
    // ramp.
    const uint32_t barsBottom = height * 2 / 3;
    // The corner square is a sixth of the shorter side and at least one pixel; 1920x1080 gives
    // 180.
    const uint32_t marker = std::max<uint32_t>(1, std::min(width, height) / 6);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * width + x) * 4];
            if (x < marker && y < marker) {
                std::memcpy(p, kCornerColour, 4);
                continue;
            }
            if (y < barsBottom) {
                // x*8/width picks one of eight equal bars and stays below 8 because x < width; the
                // 64-bit product cannot overflow.
                const uint32_t bar = static_cast<uint32_t>(uint64_t(x) * 8 / width);
                p[0] = kBars[bar][0];
                p[1] = kBars[bar][1];
                p[2] = kBars[bar][2];
            } else {
                // The ramp runs from 0 in the left column to 255 in the right; a one-column
                // picture is all black, which avoids dividing by zero.
                const auto v = static_cast<uint8_t>(width > 1 ? uint64_t(x) * 255 / (width - 1) : 0);
                p[0] = p[1] = p[2] = v;
            }
            p[3] = 255;
        }
    }
    return img;
}

std::vector<uint8_t> textureRows(const Image& picture, uint32_t hardwareWidth, uint32_t hardwareHeight) {
    std::vector<uint8_t> out(size_t(hardwareWidth) * hardwareHeight * 4);
    for (size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], kPadColour, 4);
    const uint32_t w = std::min(picture.width, hardwareWidth);
    const uint32_t h = std::min(picture.height, hardwareHeight);
    for (uint32_t row = 0; row < h; ++row) {
        // Texture row 0 takes the picture's bottom row. A picture larger than the texture is
        // cropped to it, and every uncovered byte keeps kPadColour.
        const uint8_t* src = picture.pixel(0, picture.height - 1 - row);
        std::memcpy(&out[size_t(row) * hardwareWidth * 4], src, size_t(w) * 4);
    }
    return out;
}

// Most pixels of a frame are fully opaque or fully clear: those take no arithmetic.
void unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint8_t* p = &rgba[i];
        const unsigned a = p[3];
        if (a == 255) continue;
        if (a == 0) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            // A module may leave colour above alpha (additive light): clamp, not wrap.
            const unsigned v = (p[c] * 255u + a / 2) / a;
            p[c] = static_cast<uint8_t>(std::min(v, 255u));
        }
    }
}

void compositeOver(std::vector<uint8_t>& rgba, Rgb background) {
    const unsigned bg[3] = {background.r, background.g, background.b};
    const uint8_t clear[4] = {background.r, background.g, background.b, 255};
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint8_t* p = &rgba[i];
        const unsigned rest = 255u - p[3];
        if (rest == 0) continue;
        // A fully clear pixel with no colour becomes the background itself. A clear pixel that
        // still carries colour takes the general path, and the background is added to it.
        if (rest == 255 && (p[0] | p[1] | p[2]) == 0) {
            std::memcpy(p, clear, 4);
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            // Premultiplied colour already holds alpha's share, so only the background's share is
            // added. For example, colour 100 at alpha 128 over background 32 gives 100 + (32*127 +
            // 127) / 255 = 116.
            const unsigned v = p[c] + (bg[c] * rest + 127u) / 255u;
            p[c] = static_cast<uint8_t>(std::min(v, 255u));
        }
        p[3] = 255;
    }
}

std::string frameFileName(const std::string& prefix, uint32_t index, uint32_t count) {
    size_t digits = 4;
    // The width comes from the last index, with at least four digits: 10000 frames end at 9999 and
    // keep four, while 10001 frames need five. A count of 0 is treated like 1.
    const std::string last = std::to_string(count > 0 ? count - 1 : 0);
    digits = std::max(digits, last.size());
    std::string number = std::to_string(index);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return prefix + "-" + number + ".png";
}

}  // namespace tmzhost
