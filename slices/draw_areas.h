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
    // Chooses the set through the module's watcher; true when the mesh was rebuilt.
    bool update(bool eachSlice, const std::string& slicesText, const std::string& setupText,
                int32_t width, int32_t height);
    // The same with the set already chosen (empty for the whole output).
    bool update(bool eachSlice, const std::string& slicesText,
                std::shared_ptr<const SliceSet> set, int32_t width, int32_t height);

    // All areas in one draw call.
    void draw() const { mesh.draw(GL_TRIANGLES); }
    // GL teardown; the next update rebuilds whatever the fingerprint says.
    void release() { mesh.release(); }

    // What the last rebuild made, for inspection.
    const VertexBuffer& vertices() const { return mesh; }
    int32_t count() const { return areaCount; }
    const SliceSet* chosenSet() const { return sliceSet.get(); }  // null for the whole output
    const std::vector<const Slice*>& chosenSlices() const { return selected; }

private:
    VertexBuffer mesh;
    uint64_t key = 0;
    int32_t areaCount = 0;
    std::shared_ptr<const SliceSet> sliceSet;  // keeps `selected` alive
    std::vector<const Slice*> selected;
};

}  // namespace tmz
