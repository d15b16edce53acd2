// The queue between drawing and encoding: frames wait for the encoder on a thread of its own, so
// that encoding does not hold up the next frame.
#pragma once

#include "host/encode/writer.h"

#include <cstddef>
#include <memory>

namespace tmzhost {

// Hands frames to `inner` on a thread of its own; up to about `maxQueuedBytes` of frames wait.
// write() leaves in its frame the buffer of a frame already written, when there is one, to be
// drawn into again.
std::unique_ptr<FrameWriter> queuedWriter(std::unique_ptr<FrameWriter> inner, size_t maxQueuedBytes);

}  // namespace tmzhost
