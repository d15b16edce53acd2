/*
 * Reads frames back through a fixed ring of pixel-pack buffers. start queues a glReadPixels into
 * the next free buffer and records its index in waiting_; collect maps the oldest waiting buffer,
 * which waits for that copy, and turns its rows upside down into an Image. The caller must collect
 * while full(), because start refuses then.
 */
#include "host/session/read_back.h"

#include <cstring>

namespace tmzhost {

ReadBackRing::ReadBackRing(uint32_t width, uint32_t height, uint32_t depth)
    : width_(width), height_(height), buffers_(depth == 0 ? 1 : depth, 0) {
    glGenBuffers(static_cast<GLsizei>(buffers_.size()), buffers_.data());
    for (GLuint b : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
        // Each buffer holds width × height × 4 bytes; 1920 × 1080 gives 8,294,400.
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size_t(width_) * height_ * 4), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

ReadBackRing::~ReadBackRing() { glDeleteBuffers(static_cast<GLsizei>(buffers_.size()), buffers_.data()); }

bool ReadBackRing::start(GLuint framebuffer) {
    if (full()) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the last argument is an offset into that buffer, so the call
    // returns without waiting for the pixels.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    waiting_.push_back(next_);
    // Because start refuses when full and collect frees the oldest first, next_ always lands on a
    // buffer that is not waiting.
    next_ = (next_ + 1) % buffers_.size();
    // glGetError also reports errors left over from earlier GL calls.
    return glGetError() == GL_NO_ERROR;
}

bool ReadBackRing::collect(Image& frame) {
    if (waiting_.empty()) return false;
    const size_t index = waiting_.front();
    waiting_.pop_front();
    frame.width = width_;
    frame.height = height_;
    const size_t rowBytes = size_t(width_) * 4;
    frame.rgba.resize(rowBytes * height_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[index]);
    // Mapping waits until the copy into this buffer has finished.
    const auto* rows = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(frame.rgba.size()), GL_MAP_READ_BIT));
    if (rows != nullptr) {
        // GL's rows start at the bottom: copied in the file's order, in one pass.
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(&frame.rgba[size_t(height_ - 1 - y) * rowBytes], rows + size_t(y) * rowBytes, rowBytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return rows != nullptr && glGetError() == GL_NO_ERROR;
}

}  // namespace tmzhost
