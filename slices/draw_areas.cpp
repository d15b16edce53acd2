/*
 * Keeps the uploaded mesh in step with its inputs, rebuilding only when their fingerprint changes
 * or no GL buffer exists yet.
 */
#include "slices/draw_areas.h"

#include <utility>

#include "slices/area_mesh.h"
#include "slices/watcher.h"

namespace tmz {

bool DrawAreas::update(bool eachSlice, const std::string& slicesText,
                       const std::string& setupText, int32_t width, int32_t height) {
    std::shared_ptr<const SliceSet> set;
    if (eachSlice) set = SliceWatcher::instance().select(setupText);
    return update(eachSlice, slicesText, std::move(set), width, height);
}

bool DrawAreas::update(bool eachSlice, const std::string& slicesText,
                       std::shared_ptr<const SliceSet> set, int32_t width, int32_t height) {
    // With eachSlice off, no set is kept, so chosenSet() is null.
    if (!eachSlice) set.reset();
    const uint64_t fingerprint = areaFingerprint(eachSlice, slicesText, set.get(), width, height);
    // A zero vao means nothing is uploaded, as after release().
    if (fingerprint == key && mesh.vao != 0) return false;
    AreaMesh built = buildAreaMesh(eachSlice, slicesText, set.get(), width, height);
    areaCount = built.areaCount;
    // Stored with `selected`, whose pointers point into this set.
    sliceSet = std::move(set);
    selected = std::move(built.selected);
    // Attribute sizes 2+2+2+1 match the seven floats of each vertex.
    mesh.upload(built.vertices, {2, 2, 2, 1});
    key = fingerprint;  // last: a rebuild cut short is tried again next frame
    return true;
}

}  // namespace tmz
