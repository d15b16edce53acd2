// Small image files made in memory for the tests: GIF (with control over frame rectangles,
// delays and disposal), uncompressed TGA and PNG, and BMP and PSD headers with as many pixel bytes
// as asked for. Also used by the benchmarks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tmztest {

using Rgb = std::array<uint8_t, 3>;

struct GifFrame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // width x height palette indices, top row first
    int delayCs = 0;               // hundredths of a second
    int disposal = 1;              // 1 keep, 2 background, 3 restore to previous
    bool control = true;           // write a graphic control extension
    bool leadingClear = true;      // start the LZW data with a clear code
};

// Filled rectangle of one palette index.
inline GifFrame gifRect(int x, int y, int width, int height, uint8_t index, int delayCs = 0, int disposal = 1) {
    GifFrame f;
    f.x = x;
    f.y = y;
    f.width = width;
    f.height = height;
    f.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
    f.delayCs = delayCs;
    f.disposal = disposal;
    return f;
}

inline void putLe16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Codes of `bits` bits each, packed as GIF's LZW data is: least significant bit first.
inline std::vector<uint8_t> packCodes(const std::vector<uint32_t>& codes, int bits) {
    std::vector<uint8_t> packed;
    uint32_t pending = 0;
    int count = 0;
    for (uint32_t code : codes) {
        pending |= code << count;
        count += bits;
        while (count >= 8) {
            packed.push_back(static_cast<uint8_t>(pending & 0xFF));
            pending >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed.push_back(static_cast<uint8_t>(pending & 0xFF));
    return packed;
}

// LZW with 9-bit literal codes only: a clear code every 254 literals keeps the table from
// growing, which every decoder must accept.
inline void putGifRaster(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, bool leadingClear = true) {
    out.push_back(8);
    std::vector<uint32_t> codes;
    int run = 0;
    if (leadingClear) codes.push_back(256);
    for (uint8_t index : indices) {
        if (run == 254) {
            codes.push_back(256);
            run = 0;
        }
        codes.push_back(index);
        ++run;
    }
    codes.push_back(257);
    const std::vector<uint8_t> packed = packCodes(codes, 9);
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
}

// A GIF89a with a 256-entry global palette (unused entries black) and background index 0.
inline std::vector<uint8_t> makeGif(int width, int height, const std::vector<Rgb>& palette,
                                    const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, width);
    putLe16(out, height);
    out.push_back(0xF7);  // global table of 256 entries
    out.push_back(0);
    out.push_back(0);
    for (size_t i = 0; i < 256; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        out.insert(out.end(), c.begin(), c.end());
    }
    for (const GifFrame& f : frames) {
        if (f.control) {
            out.insert(out.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>((f.disposal & 7) << 2)});
            putLe16(out, f.delayCs);
            out.push_back(0);
            out.push_back(0);
        }
        out.push_back(0x2C);
        putLe16(out, f.x);
        putLe16(out, f.y);
        putLe16(out, f.width);
        putLe16(out, f.height);
        out.push_back(0);
        putGifRaster(out, f.indices, f.leadingClear);
    }
    out.push_back(0x3B);
    return out;
}

// Uncompressed 32- or 24-bit TGA, top row first. `rgba` may be empty for a header-only file.
inline std::vector<uint8_t> makeTga(int width, int height, const std::vector<uint8_t>& rgba, int bits = 32) {
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLe16(out, width);
    putLe16(out, height);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(bits == 32 ? 0x28 : 0x20);  // top-left origin, alpha bits
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i]});
        if (bits == 32) out.push_back(rgba[i + 3]);
    }
    return out;
}

inline void putBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG signature, IHDR for an RGBA picture of the given size, a few bytes of IDAT and IEND:
// a header that promises far more than the file holds. (stb_image does not check CRCs.)
inline std::vector<uint8_t> makePngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    putBe32(out, 13);
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    putBe32(out, width);
    putBe32(out, height);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    putBe32(out, 0);
    putBe32(out, 4);
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x60});
    putBe32(out, 0);
    putBe32(out, 0);
    out.insert(out.end(), {'I', 'E', 'N', 'D'});
    putBe32(out, 0);
    return out;
}

// A PNG of an RGBA picture (top row first), deflated as stored blocks: any size, no zlib needed.
inline std::vector<uint8_t> makePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    const auto crc = [](const uint8_t* data, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= data[i];
            for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        putBe32(out, static_cast<uint32_t>(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        putBe32(out, crc(out.data() + start, out.size() - start));
    };
    std::vector<uint8_t> header;
    putBe32(header, width);
    putBe32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    std::vector<uint8_t> raw;
    const size_t rowBytes = size_t(width) * 4;
    for (size_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgba.begin() + static_cast<long>(y * rowBytes),
                   rgba.begin() + static_cast<long>((y + 1) * rowBytes));
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + n >= raw.size() ? 1 : 0);
        putLe16(zlib, static_cast<int>(n));
        putLe16(zlib, static_cast<int>(n ^ 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    }
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBe32(zlib, (b << 16) | a);
    chunk("IDAT", zlib);
    chunk("IEND", {});
    return out;
}

// Pixel bytes a 24-bit BMP of this size holds: rows padded to 4 bytes.
inline size_t bmpDataBytes(int width, int height) { return (size_t(width) * 3 + 3) / 4 * 4 * size_t(height); }

// A 24-bit BMP header followed by `dataBytes` bytes of pixel rows (grey, bottom row first).
inline std::vector<uint8_t> makeBmp(int width, int height, size_t dataBytes) {
    const auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
    };
    std::vector<uint8_t> out = {'B', 'M'};
    le32(out, static_cast<uint32_t>(54 + dataBytes));
    le32(out, 0);
    le32(out, 54);
    le32(out, 40);
    le32(out, static_cast<uint32_t>(width));
    le32(out, static_cast<uint32_t>(height));
    putLe16(out, 1);
    putLe16(out, 24);
    for (int i = 0; i < 6; ++i) le32(out, 0);
    out.resize(out.size() + dataBytes, 0x40);
    return out;
}

// An 8-bit RGB PSD header (raw or RLE) followed by `data` as the image data section.
inline std::vector<uint8_t> makePsd(int width, int height, int channels, bool rle, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    out.push_back(static_cast<uint8_t>(channels >> 8));
    out.push_back(static_cast<uint8_t>(channels));
    putBe32(out, static_cast<uint32_t>(height));
    putBe32(out, static_cast<uint32_t>(width));
    out.insert(out.end(), {0, 8, 0, 3});
    for (int i = 0; i < 3; ++i) putBe32(out, 0);  // mode data, resources, layers
    out.insert(out.end(), {0, static_cast<uint8_t>(rle ? 1 : 0)});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A TGA of one colour.
inline std::vector<uint8_t> solidTga(int width, int height, const std::array<uint8_t, 4>& rgba) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return makeTga(width, height, pixels);
}

inline std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace tmztest
