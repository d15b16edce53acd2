// RGBA8 pictures on the host side: the built-in test pattern, the row orders between files
// (top row first) and GL textures (bottom row first), and the module's premultiplied alpha
// turned into what a file stores. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmzhost {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel

    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Colour in the padding of a texture larger than its picture: absent from the pattern.
constexpr uint8_t kPadColour[4] = {255, 0, 255, 255};
// Colour of the square that marks the pattern's top-left corner.
constexpr uint8_t kCornerColour[4] = {255, 128, 0, 255};

// Colour bars at 75% over the top two thirds, a grey ramp below, and a square in the top-left
// corner so that a flipped or mirrored picture is obvious. Opaque.
Image makeTestPattern(uint32_t width, uint32_t height);

// The bytes of a hardwareWidth x hardwareHeight texture, bottom row first, with the picture in
// its first `picture.height` rows and `picture.width` columns and kPadColour elsewhere.
std::vector<uint8_t> textureRows(const Image& picture, uint32_t hardwareWidth, uint32_t hardwareHeight);

// Premultiplied to straight alpha, in place, for files that store it (PNG, HAP): each colour
// times 255 / alpha, rounded; black where alpha is 0.
void unpremultiply(std::vector<uint8_t>& rgba);

// Premultiplied over an opaque colour, in place, for files without alpha (GIF, MP4):
// colour + background x (255 - alpha) / 255, rounded; alpha 255.
void compositeOver(std::vector<uint8_t>& rgba, Rgb background);

// File name of frame `index` out of `count`: prefix-0000.png, more digits when needed.
std::string frameFileName(const std::string& prefix, uint32_t index, uint32_t count);

}  // namespace tmzhost
