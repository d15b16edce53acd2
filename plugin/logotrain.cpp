/*
 * Implements the Logotrain module. The constructor registers one parameter per row of the
 * parameter table. Each render call ticks the slice watcher, refreshes the four image slots, reads
 * the frame's settings, advances the motion and updates the draw areas. It then paints the
 * background and draws the tiles with freshly filled uniforms. Image slots and "Setup" also answer
 * the host's pending and failure queries, and releaseGL frees every GL resource that render uses.
 */
#include "plugin/logotrain.h"

#include "plugin/parameters.h"
#include "plugin/variant.h"
#include "slices/watcher.h"

namespace tmz {

Logotrain::Logotrain() {
    // The effect build takes exactly one input and the source build takes none.
    SetMinInputs(kEffectBuild ? 1 : 0);
    SetMaxInputs(kEffectBuild ? 1 : 0);

    // The listing is the table's, row by row.
    for (const Parameter& p : parameters(kEffectBuild)) addParam(paramSpec(p));
}

bool Logotrain::createPrograms() { return tileProgram.build("logotrain"); }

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
        // Event rows go through takeEvent, which clears the flag, so one rise of an event reaches
        // a single frame's settings as 1.
        const float value = r.kind == ParamKind::Event ? (takeEvent(index) ? 1.0f : 0.0f) : floatValue(index);
        storeValue(s, r, list[i].letter, value);
    }
    return s;
}

void Logotrain::render(ProcessOpenGLStruct* frame) {
    SliceWatcher::instance().tick();
    // Taken once, before the loop, so all four slots see the same restart.
    const bool restart = takeEvent(param(kRestartGifs));
    std::array<SlotInfo, 4> slots;
    for (size_t i = 0; i < 4; ++i) {
        images[i].request(textValue(param(kImage, static_cast<int>(i))), kImageMaxSide);
        // In host-time mode the images follow frameTime; otherwise they advance by frameSeconds.
        if (followsHostTime())
            images[i].updateAt(frameTime(), restart);
        else
            images[i].update(frameSeconds(), restart);
        // A slot counts as filled once it has a non-zero texture id.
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
    // Option 0 draws the input video, 2 clears to 1.0 and any other index clears to 0.0; the
    // source build always uses 1.
    if (background == 0)
        blit(*input);
    else
        clearViewport(background == 2 ? 1.0f : 0.0f);

    std::array<GLuint, 4> textures{};
    for (size_t i = 0; i < 4; ++i) textures[i] = images[i].textureId();
    // Texture 0 stands for no input in the source build.
    tileProgram.bindDrawState(textures, input != nullptr ? input->Handle : 0);
    fillTileUniforms(uniforms, UniformInputs(motion, settings, slots, video));
    tileProgram.setUniforms(uniforms);
    areas.draw();
}

// Maps a listing index back to the slot whose "Image" parameter it is.
const ImageAsset* Logotrain::imageAt(uint32_t index) const {
    for (size_t i = 0; i < 4; ++i)
        if (static_cast<int>(index) == param(kImage, static_cast<int>(i))) return &images[i];
    return nullptr;
}

FFResult Logotrain::GetParameterPending(uint32_t index) {
    // Only answered in host-time mode and for indices in the listing.
    if (!followsHostTime() || index >= GetNumParams()) return FF_FAIL;
    if (const ImageAsset* image = imageAt(index)) {
        // A slot stays pending until it settles, then reports either a clean load or a failure.
        if (!image->settled()) return ffgl::kTrue;
        return image->failure().empty() ? ffgl::kFalse : ffgl::kTmzParameterFailed;
    }
    // "Setup" waits only when "Area" has option index 1; every other parameter is never pending.
    if (static_cast<int>(index) != param(kSetup) || optionIndex(param(kArea)) != 1) return ffgl::kFalse;
    // The ticket is asked for once and kept, so later queries wait on that same scan request.
    if (setupTicket == 0) setupTicket = SliceWatcher::instance().askScan();
    return SliceWatcher::instance().scannedSince(setupTicket) ? ffgl::kFalse : ffgl::kTrue;
}

const char* Logotrain::GetParameterFailure(uint32_t index) {
    const ImageAsset* image = followsHostTime() ? imageAt(index) : nullptr;
    // Null unless the slot has settled with a failure message.
    return image != nullptr && image->settled() && !image->failure().empty() ? image->failure().c_str() : nullptr;
}

FFResult createLogotrain(CFFGLPlugin** instance) {
    // If construction throws, new frees the memory and the exception passes on.
    *instance = new Logotrain();
    return FF_SUCCESS;
}

}  // namespace tmz
