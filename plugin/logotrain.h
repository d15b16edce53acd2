// The plugin: a line of logos sliding over the output or inside every slice.
#pragma once

#include "assets/image_asset.h"
#include "plugin/base.h"
#include "plugin/motion.h"
#include "plugin/parameters.h"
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
    // For our export host: image slots until loaded or failed, "Setup" until a scan since asked.
    FFResult GetParameterPending(uint32_t index) override;

private:
    TileSettings readSettings();
    // A parameter's index in this module's listing (see plugin/parameters.h).
    static int param(ParamId id, int letter = 0) { return paramIndex(kEffectBuild, id, letter); }
    void lookUpUniforms();
    void setTileDrawState(GLuint videoTexture);
    void setTileUniforms(const TileUniforms& uniforms);

    Program tileProgram;
    // Uniform locations, looked up once per build by lookUpUniforms.
    struct Locations {
        GLint img = -1, video = -1, srcA = -1, srcB = -1, pat = -1, line = -1, scale = -1, move = -1, rows = -1,
              pop = -1, vid = -1, fit = -1, reach = -1;
    } at;
    std::array<ImageAsset, 4> images;
    DrawAreas areas;
    MotionState motion;

    uint64_t setupTicket = 0;  // SliceWatcher::askScan's, once "Each Slice" was asked about
};

FFResult createLogotrain(CFFGLPlugin** instance);

}  // namespace tmz
