// The part of a host texture that holds the picture, in texture coordinates. A host may hand a
// texture larger than its picture (HardwareWidth/Height rounded up); sampling past the picture
// would show the padding. Zero hardware sizes mean a texture without padding.
#pragma once

#include <cstdint>

namespace tmz {

struct PictureExtent {
    float u = 1.0f;
    float v = 1.0f;
};

inline PictureExtent pictureExtent(uint32_t width, uint32_t height, uint32_t hardwareWidth, uint32_t hardwareHeight) {
    if (hardwareWidth == 0 || hardwareHeight == 0) return {};
    return {static_cast<float>(width) / static_cast<float>(hardwareWidth),
            static_cast<float>(height) / static_cast<float>(hardwareHeight)};
}

}  // namespace tmz
