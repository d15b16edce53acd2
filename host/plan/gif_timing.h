// GIF timing: the frame times of an animated GIF as the module plays it, read from the file's
// blocks without decoding a pixel (a long animation would otherwise take gigabytes), from which
// an export plans its loop length; and the highest rate a GIF export plays at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmzhost {

// A GIF's frame delays are whole hundredths of a second, and players slow down delays under 2
// of them: a GIF plays at most 50 frames a second.
constexpr double kGifMaxFps = 50.0;

struct GifTiming {
    int32_t width = 0;   // the canvas
    int32_t height = 0;
    std::vector<int32_t> fileDelaysMs;  // one per frame, as the file gives them
};

// False when the bytes are not a GIF. Frames are counted the way the module's decoder counts
// them: a frame keeps the delay of the last control block before it (0 before any), a frame
// the file breaks off in still counts, and reading ends at the trailer or at the break.
bool readGifTiming(const uint8_t* bytes, size_t size, GifTiming& out);

// What the module plays: the frames it keeps, each for its shown delay. Empty for a still.
std::vector<int32_t> playedDelaysMs(const GifTiming& gif);

// The milliseconds one pass of the file at `path` plays for; 0 for a still picture, a file
// that is not a GIF, or one that cannot be read.
int64_t animationMs(const std::string& path);

}  // namespace tmzhost
