#include "plugin/logotrain.h"

#include "plugin/shaders.h"
#include "plugin/variant.h"

namespace tmz {

Logotrain::Logotrain() {
    SetMinInputs(kEffectBuild ? 1 : 0);
    SetMaxInputs(kEffectBuild ? 1 : 0);

    currentGroup = "Motion";
    pDirection = addOption("Direction", {"Left", "Right", "Up", "Down"}, 0);
    pSpeed = addFloat("Speed", 50.0f, 0.0f, 400.0f);
    pPhase = addFloat("Phase", 0.0f, -1.0f, 1.0f);
    pReset = addEvent("Reset");

    currentGroup = "Layout";
    pTiles = addInt("Tiles", 12, 1, 64);
    pGap = addFloat("Gap", 0.3f, 0.0f, 6.0f);
    pScale = addFloat("Scale", 1.0f, 0.05f, 6.0f);
    pScaleX = addFloat("Scale X", 1.0f, 0.05f, 6.0f);
    pScaleY = addFloat("Scale Y", 1.0f, 0.05f, 6.0f);
    pLockAspect = addBool("Lock Aspect", true);
    pLinePos = addFloat("Line Pos", 0.0f, -1.0f, 1.0f);
    pRows = addInt("Rows", 1, 1, 24);
    pRowGap = addFloat("Row Gap", 1.2f, 0.2f, 6.0f);
    pAlternate = addBool("Alternate", false);
    pSpin = addFloat("Spin", 0.0f, -720.0f, 720.0f);
    pFitDirection = addBool("Fit Direction", true);

    currentGroup = "Animation";
    pPop = addBool("Pop", false);
    pPopScale = addFloat("Pop Scale", 2.0f, 1.0f, 6.0f);
    pPopSpeed = addFloat("Pop Speed", 0.35f, 0.02f, 4.0f);
    pPopFrom = addOption("Pop From", {"Start to End", "End to Start", "Bounce"}, 0);

    currentGroup = "Source";
    pPattern = addOption("Pattern", {"A", "B", "C", "D", "AB", "ABC", "ABCD"}, 6);
    pStartFrom = addOption("Start From", {"A", "B", "C", "D"}, 0);
    if (kEffectBuild) {
        pUseVideo = addOption("Use Video", {"Off", "As A", "As B", "As C", "As D", "All Tiles"}, 0);
        pStraightAlpha = addBool("Straight Alpha", false);
        pBackground = addOption("Background", {"Video", "Transparent", "Black"}, 1);
    }
    pRemoveBlack = addBool("Remove Black", false);
    pRestartGifs = addEvent("Restart GIFs");

    const char* const letters[4] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const std::string L = letters[i];
        currentGroup = "Source " + L;
        pSize[i] = addFloat(L + " Size", 1.0f, 0.05f, 4.0f);
        pRotate[i] = addFloat(L + " Rotate", 0.0f, -180.0f, 180.0f);
        pShiftX[i] = addFloat(L + " Shift X", 0.0f, -2.0f, 2.0f);
        pShiftY[i] = addFloat(L + " Shift Y", 0.0f, -2.0f, 2.0f);
    }

    currentGroup = "Images";
    for (int i = 0; i < 4; ++i)
        pImage[i] = addFile(std::string("Image ") + letters[i], {"png", "jpg", "jpeg", "gif", "bmp", "tga", "psd"});

    currentGroup = "Slices";
    pArea = addOption("Area", {"Full Output", "Each Slice"}, 0);
    pSlices = addText("Slices", "all");
    pSetup = addText("Setup", "");
}

bool Logotrain::createPrograms() {
    return tileProgram.build(glsl::assemble(glsl::kTileVertex), glsl::assembleWithPrelude(glsl::kTileFragment),
                             "logotrain");
}

void Logotrain::releaseGL() {
    tileProgram.release();
    for (ImageAsset& image : images) image.release();
    areas.release();
}

int Logotrain::requiredInputs() { return kEffectBuild ? 1 : 0; }

void Logotrain::render(ProcessOpenGLStruct* frame) {
    // Background: the effect copies, clears or blackens; the source clears to transparency.
    if (kEffectBuild) {
        blit(frame->inputTextures[0], optionIndex(pBackground));
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

FFResult createLogotrain(CFFGLPlugin** instance) {
    // If construction throws, new frees the memory and the exception passes on.
    *instance = new Logotrain();
    return FF_SUCCESS;
}

}  // namespace tmz
