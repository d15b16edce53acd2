/*
 * Keeps a texture pair on the GL side: beginUpload allocates a staging texture with its whole mip
 * chain, and pumpUpload copies the held RGBA rows into it a band per call. On the last band it
 * builds the mipmaps and moves staging into live, destroying the old live texture. replacePixels
 * rewrites live in place; the rectangle form rebuilds only the mip areas its change reaches.
 * release frees both textures and drops the pixel owner.
 */
#include "assets/staged_texture.h"

#include <algorithm>
#include <utility>

namespace tmz {
namespace {

// Storage for every mip level from the start: a driver that learns of the chain only from the
// first glGenerateMipmap reallocates the texture and copies level 0 then, in the frame of the swap.
void createWithMipChain(Texture& texture, int32_t width, int32_t height) {
    texture = Texture();
    texture.create(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, true, true);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Each level halves each side, never below 1, until both are 1: 5 x 3 gives level 1 at 2 x 1
    // and level 2 at 1 x 1.
    for (GLint level = 1, w = std::max(width, 1), h = std::max(height, 1); w > 1 || h > 1; ++level) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Rebuilds the mip chain over `changed` only: each level's part from the one above by a linear
// blit of exactly half the size, which is what a whole-level blit (Mesa's glGenerateMipmap) gives
// there; along an odd side the level is redone whole. The caller's framebuffers and scissor test
// are restored.
void rebuildMipmaps(const Texture& texture, PixelRect changed) {
    GLint readBinding = 0, drawBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // Made for this call only: framebuffers are not shared between contexts.
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    // On an even side `from` is halved down and `to` rounded up, so the half-size part covers
    // every pixel fed by the changed ones: columns 3 to 7 of 8 become 1 to 4, read from source
    // columns 2 to 8. An odd side cannot be blitted at exactly half, so the whole extent is taken.
    const auto half = [](int32_t size, int32_t halfSize, int32_t& from, int32_t& to) {
        if (size == 2 * halfSize) {
            from /= 2;
            to = (to + 1) / 2;
        } else {
            from = 0;
            to = halfSize;
        }
    };
    PixelRect part = changed;
    // Each level's part comes from the part rebuilt on the level before, starting from the
    // rectangle uploaded into level 0.
    for (GLint level = 0, w = texture.width, h = texture.height; w > 1 || h > 1; ++level) {
        const int32_t halfWidth = std::max(w / 2, 1), halfHeight = std::max(h / 2, 1);
        PixelRect next = part;
        half(w, halfWidth, next.x0, next.x1);
        half(h, halfHeight, next.y0, next.y1);
        const PixelRect source = {w == 2 * halfWidth ? 2 * next.x0 : 0, h == 2 * halfHeight ? 2 * next.y0 : 0,
                                  w == 2 * halfWidth ? 2 * next.x1 : w, h == 2 * halfHeight ? 2 * next.y1 : h};
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, level);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, level + 1);
        glBlitFramebuffer(source.x0, source.y0, source.x1, source.y1, next.x0, next.y0, next.x1, next.y1,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        part = next;
        w = halfWidth;
        h = halfHeight;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glDeleteFramebuffers(2, framebuffers);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace

void StagedTexture::beginUpload(int32_t width, int32_t height, const uint8_t* rows,
                                std::shared_ptr<const void> owner) {
    if (staging.id != 0) staging.destroy();
    createWithMipChain(staging, width, height);
    pixels = rows;
    // `rows` are read over many calls, so `owner` is held until the swap or release.
    keepAlive = std::move(owner);
    rowsDone = 0;
    uploading = true;
}

bool StagedTexture::pumpUpload(size_t budget) {
    if (!uploading || staging.id == 0) return false;
    glBindTexture(GL_TEXTURE_2D, staging.id);
    const size_t rowBytes = static_cast<size_t>(std::max(staging.width, 1)) * 4;
    const int32_t left = staging.height - rowsDone;
    // At least one row per call, never more than remain: at 0x300000 bytes a 2048-wide picture
    // (8192 bytes a row) gets 384 rows a call, so six calls in all.
    const int32_t rows = static_cast<int32_t>(
        std::min<size_t>(std::max<size_t>(budget / rowBytes, 1), static_cast<size_t>(std::max(left, 0))));
    if (rows > 0) {
        // Rows are tightly packed RGBA; alignment goes back to 4, the GL default, afterwards.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rowsDone, staging.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<size_t>(rowsDone) * static_cast<size_t>(staging.width) * 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    rowsDone += rows;
    if (rowsDone < staging.height) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }
    // Mipmaps are built once level 0 is complete, in the frame that swaps.
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (live.id != 0) live.destroy();
    live = staging;
    // Reset, not destroyed: live now holds the same texture id.
    staging = Texture();
    uploading = false;
    pixels = nullptr;
    keepAlive.reset();
    return true;
}

void StagedTexture::replacePixels(const uint8_t* rows) {
    if (live.id == 0) return;
    glBindTexture(GL_TEXTURE_2D, live.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, live.width, live.height, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void StagedTexture::replacePixels(const uint8_t* rows, const PixelRect& changed) {
    if (live.id == 0 || changed.empty()) return;
    const PixelRect whole = {0, 0, live.width, live.height};
    // Clipped to live's bounds first. A rectangle that clips to nothing, or covers more than half,
    // takes the whole upload: a 256 x 256 patch on 2048 x 2048 gives 131072 against 4194304, so it
    // goes in parts.
    const PixelRect part = {std::max(changed.x0, 0), std::max(changed.y0, 0), std::min(changed.x1, live.width),
                            std::min(changed.y1, live.height)};
    // Past half the picture, doing it in parts saves little.
    if (part.empty() || 2 * part.area() > whole.area()) return replacePixels(rows);
    glBindTexture(GL_TEXTURE_2D, live.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With the row length at live's width, each uploaded row steps through full-width source rows;
    // `first` is the top-left pixel of the part, times 4 bytes.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, live.width);
    const size_t first = static_cast<size_t>(part.y0) * static_cast<size_t>(live.width) + static_cast<size_t>(part.x0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0, GL_RGBA,
                    GL_UNSIGNED_BYTE, rows + first * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Only mip areas under `part` are redone, rather than the whole chain.
    rebuildMipmaps(live, part);
}

void StagedTexture::release() {
    if (live.id != 0) live.destroy();
    if (staging.id != 0) staging.destroy();
    // Ids read 0 afterwards, so liveId and stagingId report no texture and a later release
    // destroys nothing twice.
    live = Texture();
    staging = Texture();
    uploading = false;
    pixels = nullptr;
    keepAlive.reset();
}

}  // namespace tmz
