// The plugin: a line of logos sliding over the output or inside every slice.
#pragma once

#include "assets/image_asset.h"
#include "plugin/base.h"
#include "plugin/motion.h"
#include "plugin/parameters.h"
#include "plugin/tile_program.h"
#include "plugin/tile_uniforms.h"
#include "plugin/variant.h"
#include "slices/draw_areas.h"

#include <array>

namespace tmz {

class Logotrain : public Base {
public:
    Logotrain();
    ~Logotrain() override = default;

    bool createPrograms() override;
    void releaseGL() override;
    void render(ProcessOpenGLStruct* frame) override;
    int requiredInputs() override;
    // For our export host: image slots until loaded or failed, "Setup" until a scan since asked;
    // an image slot whose picture failed says so, and why.
    FFResult GetParameterPending(uint32_t index) override;
    const char* GetParameterFailure(uint32_t index) override;

private:
    TileSettings readSettings();
    // A parameter's index in this module's listing (see plugin/parameters.h).
    static int param(ParamId id, int letter = 0) { return paramIndex(kEffectBuild, id, letter); }
    // The image slot a listing index is, or null.
    const ImageAsset* imageAt(uint32_t index) const;

    TileProgram tileProgram;
    TileUniforms uniforms;  // filled anew each frame
    std::array<ImageAsset, 4> images;
    DrawAreas areas;
    MotionState motion;

    uint64_t setupTicket = 0;  // SliceWatcher::askScan's, once "Each Slice" was asked about
};

FFResult createLogotrain(CFFGLPlugin** instance);

}  // namespace tmz
