// The per-instance draw-area mesh: rebuilt and uploaded only when the viewport, the area
// choice, the "Slices" text or the chosen setup's content changes. Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_helpers.h"
#include "slices/slice_set.h"

namespace tmz {

class DrawAreas {
public:
    VertexBuffer mesh;
    uint64_t key = 0;
    int32_t areaCount = 0;
    std::shared_ptr<const SliceSet> sliceSet;  // keeps `selected` alive
    std::vector<const Slice*> selected;

    // Chooses the set through the module's watcher; true when the mesh was rebuilt.
    bool update(bool eachSlice, const std::string& slicesText, const std::string& setupText,
                int32_t width, int32_t height);
    // The same with the set already chosen (empty for the whole output).
    bool update(bool eachSlice, const std::string& slicesText,
                std::shared_ptr<const SliceSet> set, int32_t width, int32_t height);

    // GL teardown; the next update rebuilds whatever the fingerprint says.
    void release() { mesh.release(); }
};

}  // namespace tmz
