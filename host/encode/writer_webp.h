// Animated WebP with alpha, through libwebp's animation encoder.
#pragma once

#include "host/encode/writer.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace tmzhost {

std::unique_ptr<FrameWriter> openWebpWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);

}  // namespace tmzhost
