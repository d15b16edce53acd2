// The PNG encoder of the export's frames: RGBA8, one filter for every row, the rows deflated by
// libdeflate in one IDAT chunk. Several times faster than a general encoder at a smaller size.
#pragma once

#include "host/encode/image.h"
#include "host/encode/writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace tmzhost {

class PngEncoder {
public:
    enum class Filter : uint8_t { None = 0, Sub = 1, Up = 2 };
    // libdeflate's level: 1 (fastest) to 12 (smallest).
    explicit PngEncoder(int level = kDefaultLevel, Filter filter = kDefaultFilter);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The whole file of `image` (straight alpha, top row first).
    const std::vector<uint8_t>& encode(const Image& image);

    static constexpr int kDefaultLevel = 2;
    static constexpr Filter kDefaultFilter = Filter::Up;

private:
    libdeflate_compressor* compressor_;
    Filter filter_;
    std::vector<uint8_t> rows_;  // filtered rows, each behind its filter byte
    std::vector<uint8_t> file_;
};

// PNG frames: one file, or a folder of NAME-0000.png ...
std::unique_ptr<FrameWriter> openPngWriter(const OutputSettings& settings, std::string& error);

}  // namespace tmzhost
