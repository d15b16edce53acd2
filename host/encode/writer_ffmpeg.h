// The loops ffmpeg encodes (MP4, MOV, WebM): frames piped to it as raw RGBA.
#pragma once

#include "host/encode/writer.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace tmzhost {

std::unique_ptr<FrameWriter> openFfmpegWriter(const OutputSettings& settings, std::ostream& notes,
                                              std::string& error);

}  // namespace tmzhost
