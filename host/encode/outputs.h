// The output a path names, and the writer that makes it.
#pragma once

#include "host/encode/writer.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace tmzhost {

// By the ending of the path, ignoring case; `codec` "prores" turns a .mov into ProRes.
OutputKind outputKind(const std::string& path, const std::string& codec = std::string());

// Checks what the output needs (a folder to write in; ffmpeg and its encoder) and opens it.
// Notes (padding, players) go to `notes`. Null with `error` on failure.
std::unique_ptr<FrameWriter> openWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);

}  // namespace tmzhost
