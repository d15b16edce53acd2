// Frames read back through a ring of pixel buffers: the copy of frame k out of the framebuffer
// is started right after its draw and collected only when the ring is full, so that the
// renderer's copy of frame k runs beside the drawing of frame k + 1 instead of stalling it.
// GL thread only; a context must be current.
#pragma once

#include "host/encode/image.h"

#include <GL/glew.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace tmzhost {

class ReadBackRing {
public:
    // `depth` buffers of width x height RGBA8.
    ReadBackRing(uint32_t width, uint32_t height, uint32_t depth = 3);
    ~ReadBackRing();
    ReadBackRing(const ReadBackRing&) = delete;
    ReadBackRing& operator=(const ReadBackRing&) = delete;

    // Starts reading the colour of `framebuffer`; false on a GL error. When every buffer
    // already waits, collect one first.
    bool start(GLuint framebuffer);
    bool full() const { return waiting_.size() == buffers_.size(); }
    bool empty() const { return waiting_.empty(); }
    // The oldest started frame, top row first; false on a GL error.
    bool collect(Image& frame);

private:
    uint32_t width_, height_;
    std::vector<GLuint> buffers_;
    std::deque<size_t> waiting_;  // indices into buffers_, oldest first
    size_t next_ = 0;
};

}  // namespace tmzhost
