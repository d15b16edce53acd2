// The draw-area mesh as plain floats: 7 per vertex (position in NDC, uv inside the area with v
// upwards, the area's size in output pixels, the area's number), independent triangles. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slices/slice_set.h"

namespace tmz {

constexpr int32_t kAreaVertexFloats = 7;

struct AreaMesh {
    std::vector<float> vertices;
    std::vector<const Slice*> selected;  // points into the set passed to buildAreaMesh
    int32_t areaCount = 0;
};

// Fingerprint of everything that shapes the mesh; a null set counts as contentHash 0.
uint64_t areaFingerprint(bool eachSlice, const std::string& slicesText, const SliceSet* set,
                         int32_t width, int32_t height);

// One area per chosen slice of `set` (when eachSlice), or one over the whole output when none.
AreaMesh buildAreaMesh(bool eachSlice, const std::string& slicesText, const SliceSet* set,
                       int32_t width, int32_t height);

}  // namespace tmz
