#include "plugin/logotrain.h"

#include "plugin/parameters.h"
#include "plugin/shaders.h"
#include "plugin/variant.h"
#include "slices/watcher.h"

namespace tmz {

Logotrain::Logotrain() {
    SetMinInputs(kEffectBuild ? 1 : 0);
    SetMaxInputs(kEffectBuild ? 1 : 0);

    // The listing is the table's, row by row.
    for (const Parameter& p : parameters(kEffectBuild)) {
        const ParamRow& r = *p.row;
        setGroup(p.group);
        switch (r.kind) {
            case ParamKind::Float:
                addFloat(p.name, r.defaultValue, r.minValue, r.maxValue);
                break;
            case ParamKind::Int:
                addInt(p.name, static_cast<int>(r.defaultValue), static_cast<int>(r.minValue),
                       static_cast<int>(r.maxValue));
                break;
            case ParamKind::Bool:
                addBool(p.name, r.defaultValue > 0.5f);
                break;
            case ParamKind::Event:
                addEvent(p.name);
                break;
            case ParamKind::Option:
                addOption(p.name, {r.options.begin(), r.options.end()}, static_cast<int>(r.defaultValue));
                break;
            case ParamKind::Text:
                addText(p.name, r.defaultText);
                break;
            case ParamKind::File:
                addFile(p.name, {r.options.begin(), r.options.end()});
                break;
        }
    }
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
    for (size_t i = 0; i < kTileUniformCount; ++i) uniformAt[i] = tileProgram.uniform(kTileUniformFields[i].name);
    imagesAt = tileProgram.uniform("uImg");
    videoAt = tileProgram.uniform("uVideo");
}

void Logotrain::releaseGL() {
    tileProgram.release();
    for (ImageAsset& image : images) image.release();
    areas.release();
}

int Logotrain::requiredInputs() { return kEffectBuild ? 1 : 0; }

// Every parameter with a field in the settings, as the table stores it.
TileSettings Logotrain::readSettings() {
    TileSettings s;
    const std::vector<Parameter>& list = parameters(kEffectBuild);
    for (size_t i = 0; i < list.size(); ++i) {
        const ParamRow& r = *list[i].row;
        if (r.field.empty()) continue;
        const int index = static_cast<int>(i);
        const float value = r.kind == ParamKind::Event ? (takeEvent(index) ? 1.0f : 0.0f) : floatValue(index);
        storeValue(s, r, list[i].letter, value);
    }
    return s;
}

void Logotrain::render(ProcessOpenGLStruct* frame) {
    SliceWatcher::instance().tick();
    const bool restart = takeEvent(param(kRestartGifs));
    std::array<SlotInfo, 4> slots;
    for (size_t i = 0; i < 4; ++i) {
        images[i].request(textValue(param(kImage, static_cast<int>(i))), kImageMaxSide);
        if (followsHostTime())
            images[i].updateAt(frameTime(), restart);
        else
            images[i].update(frameSeconds(), restart);
        slots[i] = {images[i].textureId() != 0, images[i].aspect()};
    }

    const TileSettings settings = readSettings();
    areas.update(settings.eachSlice, textValue(param(kSlices)), textValue(param(kSetup)),
                 static_cast<int32_t>(GetViewport().width), static_cast<int32_t>(GetViewport().height));
    advanceMotion(motion, settings, frameTime(), kEffectBuild);  // the effect's video is always there

    // The effect's input is always there (the frame was refused otherwise); the source has none.
    const ffgl::TextureStruct* input = kEffectBuild ? frame->inputTextures[0] : nullptr;
    VideoInfo video;
    if (input != nullptr)
        video = {true, input->Width, input->Height, input->HardwareWidth, input->HardwareHeight};

    // Only the video needs a draw; a plain colour is a clear, which costs far less.
    const int background = kEffectBuild ? optionIndex(param(kBackground)) : 1;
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
        if (static_cast<int>(index) == param(kImage, static_cast<int>(i)))
            return images[i].settled() ? ffgl::kFalse : ffgl::kTrue;
    if (static_cast<int>(index) != param(kSetup) || optionIndex(param(kArea)) != 1) return ffgl::kFalse;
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
    glUniform1iv(imagesAt, 4, kImageUnits);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, videoTexture);
    glUniform1i(videoAt, 4);
}

void Logotrain::setTileUniforms(const TileUniforms& u) {
    for (size_t i = 0; i < kTileUniformCount; ++i) {
        const UniformField& field = kTileUniformFields[i];
        if (field.width == 4)
            glUniform4fv(uniformAt[i], field.count, fieldValues(u, field));
        else
            glUniform1fv(uniformAt[i], field.count, fieldValues(u, field));
    }
}

FFResult createLogotrain(CFFGLPlugin** instance) {
    // If construction throws, new frees the memory and the exception passes on.
    *instance = new Logotrain();
    return FF_SUCCESS;
}

}  // namespace tmz
