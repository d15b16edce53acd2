// The plugin: a line of logos sliding over the output or inside every slice.
#pragma once

#include "assets/image_asset.h"
#include "plugin/base.h"
#include "plugin/motion.h"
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

    // Parameter indices, kept as the builders return them.
    int pDirection, pSpeed, pPhase, pReset;
    int pTiles, pGap, pScale, pScaleX, pScaleY, pLockAspect, pLinePos, pRows, pRowGap, pAlternate, pSpin,
        pFitDirection;
    int pPop, pPopScale, pPopSpeed, pPopFrom;
    int pPattern, pStartFrom;
    int pUseVideo = -1, pStraightAlpha = -1, pBackground = -1;  // effect build only
    int pRemoveBlack, pRestartGifs;
    std::array<int, 4> pSize{}, pRotate{}, pShiftX{}, pShiftY{}, pImage{};
    int pArea, pSlices, pSetup;
    uint64_t setupTicket = 0;  // SliceWatcher::askScan's, once "Each Slice" was asked about
};

FFResult createLogotrain(CFFGLPlugin** instance);

}  // namespace tmz
