// The GIF writer, and its pure pieces: frame delays and the LZW coder.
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

std::unique_ptr<FrameWriter> openGifWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);

}  // namespace tmzhost
