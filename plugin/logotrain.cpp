#include "plugin/logotrain.h"

#include "plugin/shaders.h"
#include "plugin/variant.h"
#include "slices/watcher.h"

namespace tmz {

Logotrain::Logotrain() {
    SetMinInputs(kEffectBuild ? 1 : 0);
    SetMaxInputs(kEffectBuild ? 1 : 0);

    setGroup("Motion");
    pDirection = addOption("Direction", {"Left", "Right", "Up", "Down"}, 0);
    pSpeed = addFloat("Speed", 50.0f, 0.0f, 400.0f);
    pPhase = addFloat("Phase", 0.0f, -1.0f, 1.0f);
    pReset = addEvent("Reset");

    setGroup("Layout");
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

    setGroup("Animation");
    pPop = addBool("Pop", false);
    pPopScale = addFloat("Pop Scale", 2.0f, 1.0f, 6.0f);
    pPopSpeed = addFloat("Pop Speed", 0.35f, 0.02f, 4.0f);
    pPopFrom = addOption("Pop From", {"Start to End", "End to Start", "Bounce"}, 0);

    setGroup("Source");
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
        setGroup("Source " + L);
        pSize[i] = addFloat(L + " Size", 1.0f, 0.05f, 4.0f);
        pRotate[i] = addFloat(L + " Rotate", 0.0f, -180.0f, 180.0f);
        pShiftX[i] = addFloat(L + " Shift X", 0.0f, -2.0f, 2.0f);
        pShiftY[i] = addFloat(L + " Shift Y", 0.0f, -2.0f, 2.0f);
    }

    setGroup("Images");
    for (int i = 0; i < 4; ++i)
        pImage[i] = addFile(std::string("Image ") + letters[i], {"png", "jpg", "jpeg", "gif", "bmp", "tga", "psd"});

    setGroup("Slices");
    pArea = addOption("Area", {"Full Output", "Each Slice"}, 0);
    pSlices = addText("Slices", "all");
    pSetup = addText("Setup", "");
}

bool Logotrain::createPrograms() {
    if (!tileProgram.build(glsl::assembleTileStage(glsl::kTileVertex), glsl::assembleTileStage(glsl::kTileFragment),
                           "logotrain"))
        return false;
    lookUpUniforms();
    return true;
}

// Looked up once per build: a frame then sets uniforms without hashing names.
void Logotrain::lookUpUniforms() {
    static const struct {
        const char* name;
        GLint Locations::*location;
    } kTileUniforms[] = {
        {"uImg", &Locations::img},     {"uVideo", &Locations::video}, {"uSrcA", &Locations::srcA},
        {"uSrcB", &Locations::srcB},   {"uPat", &Locations::pat},     {"uLine", &Locations::line},
        {"uScale", &Locations::scale}, {"uMove", &Locations::move},   {"uRows", &Locations::rows},
        {"uPop", &Locations::pop},     {"uVid", &Locations::vid},     {"uFit", &Locations::fit},
        {"uReach", &Locations::reach},
    };
    for (const auto& uniform : kTileUniforms) at.*uniform.location = tileProgram.uniform(uniform.name);
}

void Logotrain::releaseGL() {
    tileProgram.release();
    for (ImageAsset& image : images) image.release();
    areas.release();
}

int Logotrain::requiredInputs() { return kEffectBuild ? 1 : 0; }

TileSettings Logotrain::readSettings() {
    TileSettings s;
    const auto on = [this](int index) { return floatValue(index) > 0.5f; };
    s.direction = optionIndex(pDirection);
    s.speed = floatValue(pSpeed);
    s.phase = floatValue(pPhase);
    s.reset = takeEvent(pReset);
    s.tiles = floatValue(pTiles);
    s.gap = floatValue(pGap);
    s.scale = floatValue(pScale);
    s.scaleX = floatValue(pScaleX);
    s.scaleY = floatValue(pScaleY);
    s.lockAspect = on(pLockAspect);
    s.linePos = floatValue(pLinePos);
    s.rows = floatValue(pRows);
    s.rowGap = floatValue(pRowGap);
    s.alternate = on(pAlternate);
    s.spin = floatValue(pSpin);
    s.fitDirection = on(pFitDirection);
    s.pop = on(pPop);
    s.popScale = floatValue(pPopScale);
    s.popSpeed = floatValue(pPopSpeed);
    s.popFrom = optionIndex(pPopFrom);
    s.pattern = optionIndex(pPattern);
    s.startFrom = optionIndex(pStartFrom);
    if (kEffectBuild) {
        s.useVideo = optionIndex(pUseVideo);
        s.straightAlpha = on(pStraightAlpha);
    }
    s.removeBlack = on(pRemoveBlack);
    s.eachSlice = optionIndex(pArea) == 1;
    for (size_t i = 0; i < 4; ++i)
        s.sources[i] = {floatValue(pSize[i]), floatValue(pRotate[i]), floatValue(pShiftX[i]), floatValue(pShiftY[i])};
    return s;
}

void Logotrain::render(ProcessOpenGLStruct* frame) {
    SliceWatcher::instance().tick();
    const bool restart = takeEvent(pRestartGifs);
    std::array<SlotInfo, 4> slots;
    for (size_t i = 0; i < 4; ++i) {
        images[i].request(textValue(pImage[i]), kImageMaxSide);
        images[i].update(frameSeconds(), restart);
        slots[i] = {images[i].textureId() != 0, images[i].aspect()};
    }

    const TileSettings settings = readSettings();
    areas.update(settings.eachSlice, textValue(pSlices), textValue(pSetup), static_cast<int32_t>(GetViewport().width),
                 static_cast<int32_t>(GetViewport().height));
    advanceMotion(motion, settings, frameSeconds());

    // The effect's input is always there (the frame was refused otherwise); the source has none.
    const ffgl::TextureStruct* input = kEffectBuild ? frame->inputTextures[0] : nullptr;
    VideoInfo video;
    if (input != nullptr)
        video = {true, input->Width, input->Height, input->HardwareWidth, input->HardwareHeight};

    // Only the video needs a draw; a plain colour is a clear, which costs far less.
    const int background = kEffectBuild ? optionIndex(pBackground) : 1;
    if (background == 0)
        blit(*input);
    else
        clearViewport(background == 2 ? 1.0f : 0.0f);

    setTileDrawState(input != nullptr ? input->Handle : 0);
    setTileUniforms(tileUniforms(motion, settings, slots, video));
    areas.draw();
}

FFResult Logotrain::GetParameterPending(uint32_t index) {
    if (!followsHostTime() || index >= GetNumParams()) return FF_FAIL;
    for (size_t i = 0; i < 4; ++i)
        if (static_cast<int>(index) == pImage[i]) return images[i].settled() ? ffgl::kFalse : ffgl::kTrue;
    if (static_cast<int>(index) != pSetup || optionIndex(pArea) != 1) return ffgl::kFalse;
    if (setupTicket == 0) setupTicket = SliceWatcher::instance().askScan();
    return SliceWatcher::instance().scannedSince(setupTicket) ? ffgl::kFalse : ffgl::kTrue;
}

// Everything the tile draw needs from GL: blend, program, clip distances, texture units 0..4.
// resetGLState (after every frame) undoes exactly these.
void Logotrain::setTileDrawState(GLuint videoTexture) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied over
    glUseProgram(tileProgram.id);
    // The vertex stage clips each area to the band of rows.
    glEnable(GL_CLIP_DISTANCE0);
    glEnable(GL_CLIP_DISTANCE1);
    for (GLint i = 0; i < 4; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, images[static_cast<size_t>(i)].textureId());
    }
    static const GLint kImageUnits[4] = {0, 1, 2, 3};
    glUniform1iv(at.img, 4, kImageUnits);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, videoTexture);
    glUniform1i(at.video, 4);
}

void Logotrain::setTileUniforms(const TileUniforms& u) {
    glUniform4fv(at.srcA, 4, u.srcA[0].data());
    glUniform4fv(at.srcB, 4, u.srcB[0].data());
    glUniform4fv(at.pat, 1, u.pat.data());
    glUniform4fv(at.line, 1, u.line.data());
    glUniform4fv(at.scale, 1, u.scale.data());
    glUniform4fv(at.move, 1, u.move.data());
    glUniform4fv(at.rows, 1, u.rows.data());
    glUniform4fv(at.pop, 1, u.pop.data());
    glUniform4fv(at.vid, 1, u.vid.data());
    glUniform1f(at.fit, u.fit);
    glUniform4fv(at.reach, 1, u.reach.data());
}

FFResult createLogotrain(CFFGLPlugin** instance) {
    // If construction throws, new frees the memory and the exception passes on.
    *instance = new Logotrain();
    return FF_SUCCESS;
}

}  // namespace tmz
