// A slot's two textures: `live` is drawn while `staging` is filled a band of rows per frame;
// the finished staging texture replaces live in one swap. Render thread, GL context current.
// No GL call happens in a destructor: owners call release during the GL teardown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "assets/image.h"
#include "gl/gl_helpers.h"

namespace tmz {

constexpr size_t kUploadBytesPerFrame = 0x300000;

class StagedTexture {
public:
    // Starts a new staging texture; an upload under way is abandoned. live is not touched.
    void beginUpload(int32_t width, int32_t height, const uint8_t* rows, std::shared_ptr<const void> owner);
    // Uploads the next band of rows within `budget` bytes; true on the call that swaps.
    bool pumpUpload(size_t budget);
    // Overwrites live (rows of live's size) and rebuilds its mipmaps.
    void replacePixels(const uint8_t* rows);
    // The same for rows that differ from what live holds only within `changed`: a small change
    // is uploaded and its mipmaps rebuilt by itself, an empty one costs nothing.
    void replacePixels(const uint8_t* rows, const PixelRect& changed);
    void release();

    GLuint liveId() const { return live.id; }        // 0 until the first swap
    GLuint stagingId() const { return staging.id; }  // 0 while no upload is under way
    bool isUploading() const { return uploading; }

private:
    Texture live;
    Texture staging;
    const uint8_t* pixels = nullptr;  // RGBA rows being uploaded into staging
    std::shared_ptr<const void> keepAlive;  // owns what `pixels` points into
    int32_t rowsDone = 0;
    bool uploading = false;
};

}  // namespace tmz
