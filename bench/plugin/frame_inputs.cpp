/*
 * Builds the four test pictures and drives one effect instance through the module's single
 * plugMain entry point. The constructor instantiates the effect and keeps the instance pointer
 * that every later call passes back, and the destructor releases it. Parameters are addressed by
 * name and resolved to an index on each call. Any non-zero or failing answer ends the program
 * through die.
 */
#include "bench/plugin/frame_inputs.h"

#include "tests/assets/image_files.h"

#include <errno.h>  // program_invocation_short_name

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmzbench {

void die(const std::string& why) {
    // program_invocation_short_name is a GNU extension declared in errno.h; it holds the program's
    // name without its directory.
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::exit(1);
}

// The steady clock's epoch is arbitrary, so only differences between two calls mean anything.
double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::vector<uint8_t> picture(int width, int height, const Rgb& key, double darkest) {
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For a height of 256 the band covers rows 96 to 159, a quarter of the picture.
            const bool band = y >= height * 3 / 8 && y < height * 5 / 8;
            // r is 1 on the ellipse that touches the picture's edges, whatever its aspect.
            const double r = std::hypot((x - cx) / cx, (y - cy) / cy);
            // (x ^ y) & 63 gives a 0 to 63 pattern. With darkest 0 the body's shade runs from
            // black to the full key colour.
            const double shade = darkest + (1.0 - darkest) * static_cast<double>((x ^ y) & 63) / 63.0;
            for (size_t k = 0; k < 3; ++k)
                rgba.push_back(band ? key[k] : static_cast<uint8_t>(key[k] * shade));
            // Alpha is solid inside r 0.9 and falls linearly to 0 at r 1. For example, r 0.95
            // gives 255 × 0.05 × 10, which is 127.
            rgba.push_back(band || r < 0.9 ? 255 : r < 1.0 ? static_cast<uint8_t>(255 * (1.0 - r) * 10) : 0);
        }
    return rgba;
}

std::vector<uint8_t> animatedGif(int width, int height, const Rgb& key, const PictureSet& set) {
    const std::vector<tmztest::Rgb> palette = {set.gifBackground, key, {250, 250, 250}};
    std::vector<tmztest::GifFrame> frames;
    for (int f = 0; f < set.gifFrames; ++f) {
        tmztest::GifFrame frame = tmztest::gifRect(0, 0, width, height, 0, set.gifDelayCs);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool band = y >= height * 3 / 8 && y < height * 5 / 8;
                // Each frame lights one of gifFrames vertical strips. For a width of 160 and 6
                // frames, frame 0 covers x 0 to 26.
                const bool bar = (x * set.gifFrames / width) == f;
                // The indices point into the palette: 0 is the background, 1 is the key and 2 is
                // the near-white bar.
                frame.indices[static_cast<size_t>(y * width + x)] = band ? 1 : bar ? 2 : 0;
            }
        frames.push_back(std::move(frame));
    }
    return tmztest::makeGif(width, height, palette, frames);
}

std::array<std::string, 4> writePictures(const tmztest::SetupFolder& folder, const PictureSet& set) {
    const auto still = [&](size_t i) { return picture(set.sizes[i].first, set.sizes[i].second, kKeys[i], set.darkest); };
    return {folder.file("square.tga", tmztest::makeTga(set.sizes[0].first, set.sizes[0].second, still(0))),
            folder.file("wide.png", tmztest::makePng(uint32_t(set.sizes[1].first), uint32_t(set.sizes[1].second),
                                                     still(1))),
            folder.file("tall.tga", tmztest::makeTga(set.sizes[2].first, set.sizes[2].second, still(2))),
            folder.file("animated.gif", animatedGif(set.sizes[3].first, set.sizes[3].second, kKeys[3], set))};
}

EffectInstance::EffectInstance(const tmzhost::Module& module, const ffgl::TextureStruct& input, GLuint framebuffer,
                               int width, int height)
    : module_(module), texture_(input), inputs_{&texture_}, frame_{1, inputs_, framebuffer} {
    ffgl::Viewport vp{0, 0, uint32_t(width), uint32_t(height)};
    const ffgl::FFMixed made = module_.plugMain(ffgl::kInstantiateGL, &vp);
    // Instantiation counts as failed on kFail or when no instance pointer comes back.
    if (made.UIntValue == ffgl::kFail || made.PointerValue == nullptr) die("instantiation failed");
    id_ = made.PointerValue;
}

EffectInstance::~EffectInstance() { module_.plugMain(ffgl::kDeinstantiateGL, 0u, id_); }

uint32_t EffectInstance::index(const char* name) const {
    // This is a linear search, and the parameter count is asked for again on every lookup.
    const uint32_t count = module_.plugMain(ffgl::kGetNumParameters, 0u).UIntValue;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* text = static_cast<const char*>(module_.plugMain(ffgl::kGetParameterName, i).PointerValue);
        if (text != nullptr && std::strcmp(text, name) == 0) return i;
    }
    die(std::string("the module has no parameter '") + name + "'");
}

void EffectInstance::set(const char* name, float value) const {
    ffgl::SetParameterStruct s{index(name), ffgl::fromFloat(value)};
    if (module_.plugMain(ffgl::kSetParameter, &s, id_).UIntValue != 0) die(std::string("cannot set ") + name);
}

void EffectInstance::set(const std::vector<Setting>& settings) const {
    for (const Setting& s : settings) set(s.name, s.value);
}

void EffectInstance::setText(const char* name, const std::string& text) const {
    // The pointer into text is only valid for this call.
    ffgl::SetParameterStruct s{index(name), ffgl::fromPointer(text.c_str())};
    if (module_.plugMain(ffgl::kSetParameter, &s, id_).UIntValue != 0) die(std::string("cannot set ") + name);
}

void EffectInstance::setImage(size_t slot, const std::string& path) const {
    // Slot 0 becomes "Image A" and slot 3 becomes "Image D".
    setText(("Image " + std::string(1, static_cast<char>('A' + slot))).c_str(), path);
}

// Whatever plugMain returns for kSetTime is ignored.
void EffectInstance::setTime(double time) const { module_.plugMain(ffgl::kSetTime, &time, id_); }

bool EffectInstance::followHostTime() const {
    return module_.plugMain(ffgl::kTmzFollowHostTime, 0u, id_).UIntValue == ffgl::kSuccess;
}

void EffectInstance::process() {
    if (module_.plugMain(ffgl::kProcessOpenGL, &frame_, id_).UIntValue != 0) die("a frame failed");
}

}  // namespace tmzbench
