// The loops ffmpeg encodes (MP4, MOV, WebM): frames piped to it as raw RGBA.
#pragma once

#include "host/encode/outputs.h"
#include "host/encode/writer.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tmzhost {

// The formats ffmpeg writes, as --out and --codec name them.
std::vector<OutputFormat> ffmpegFormats();

std::unique_ptr<FrameWriter> openFfmpegWriter(const OutputSettings& settings, std::ostream& notes,
                                              std::string& error);

}  // namespace tmzhost
