#include "assets/staged_texture.h"

#include <algorithm>
#include <utility>

namespace tmz {

void StagedTexture::beginUpload(int32_t width, int32_t height, const uint8_t* rows,
                                std::shared_ptr<const void> owner) {
    if (staging.id != 0) staging.destroy();
    staging = Texture();
    staging.create(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, true, true, true);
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
