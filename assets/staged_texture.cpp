#include "assets/staged_texture.h"

#include <algorithm>
#include <utility>

namespace tmz {
namespace {

// Storage for every mip level from the start: a driver that learns of the chain only from the
// first glGenerateMipmap reallocates the texture and copies level 0 then, in the frame of the swap.
void createWithMipChain(Texture& texture, int32_t width, int32_t height) {
    texture = Texture();
    glGenTextures(1, &texture.id);
    texture.width = width;
    texture.height = height;
    texture.internalFormat = GL_RGBA8;
    texture.mipmapped = true;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    for (GLint level = 0, w = std::max(width, 1), h = std::max(height, 1);; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (w == 1 && h == 1) break;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void StagedTexture::beginUpload(int32_t width, int32_t height, const uint8_t* rows,
                                std::shared_ptr<const void> owner) {
    if (staging.id != 0) staging.destroy();
    createWithMipChain(staging, width, height);
    pixels = rows;
    keepAlive = std::move(owner);
    rowsDone = 0;
    uploading = true;
}

bool StagedTexture::pumpUpload(size_t budget) {
    if (!uploading || staging.id == 0) return false;
    glBindTexture(GL_TEXTURE_2D, staging.id);
    const size_t rowBytes = static_cast<size_t>(std::max(staging.width, 1)) * 4;
    const int32_t left = staging.height - rowsDone;
    const int32_t rows = static_cast<int32_t>(
        std::min<size_t>(std::max<size_t>(budget / rowBytes, 1), static_cast<size_t>(std::max(left, 0))));
    if (rows > 0) {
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
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (live.id != 0) live.destroy();
    live = staging;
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

void StagedTexture::release() {
    if (live.id != 0) live.destroy();
    if (staging.id != 0) staging.destroy();
    live = Texture();
    staging = Texture();
    uploading = false;
    pixels = nullptr;
    keepAlive.reset();
}

}  // namespace tmz
