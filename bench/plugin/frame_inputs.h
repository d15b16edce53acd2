// What the frame programs (frame_bench, frame_compare) feed the effect and how they drive it: four
// pictures of mixed aspect, as a VJ's logos come, each with a key colour across its middle, and
// an effect instance driven through plugMain as a host drives it. Failures end the program.
#pragma once

#include "ffgl/abi.h"
#include "host/session/module.h"
#include "tests/plugin/setup_folder.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tmzbench {

using Rgb = std::array<uint8_t, 3>;
// The key colours of the four pictures, A to D: a readback of a line's row tells which pictures
// are on screen (the placeholder badge is violet and white).
constexpr std::array<Rgb, 4> kKeys = {{{230, 40, 40}, {40, 200, 60}, {40, 80, 230}, {240, 200, 30}}};

// Prints "PROGRAM: why" on standard error and exits with status 1.
[[noreturn]] void die(const std::string& why);
// Wall-clock seconds on the steady clock.
double seconds();

// How the four pictures are made: a square TGA, a wide PNG, a tall TGA and an animated GIF.
struct PictureSet {
    std::array<std::pair<int, int>, 4> sizes;  // width, height
    double darkest;                            // the body's shade runs from this to 1
    Rgb gifBackground;                         // the GIF's colour behind its sweeping bar
    int gifFrames;
    int gifDelayCs;  // hundredths of a second a frame
};

// A picture: a soft disc (an ellipse in a picture that is not square) with a shaded body and the
// key colour across its middle; the band is a quarter of the height, still whole rows at the
// small mip levels of tiny tiles.
std::vector<uint8_t> picture(int width, int height, const Rgb& key, double darkest);

// An animated GIF: the key band across the middle stays, a bar sweeps over the rest frame by
// frame, as an animated logo does.
std::vector<uint8_t> animatedGif(int width, int height, const Rgb& key, const PictureSet& set);

// Writes the four pictures into the folder with the keys of kKeys: their paths, A to D.
std::array<std::string, 4> writePictures(const tmztest::SetupFolder& folder, const PictureSet& set);

// A parameter by name and its value, as code 8 takes it.
struct Setting {
    const char* name;
    float value;
};

// One effect instance drawing an input texture into a framebuffer, `width` x `height`.
class EffectInstance {
public:
    EffectInstance(const tmzhost::Module& module, const ffgl::TextureStruct& input, GLuint framebuffer, int width,
                   int height);
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    void set(const char* name, float value) const;
    void set(const std::vector<Setting>& settings) const;
    void setText(const char* name, const std::string& text) const;
    // "Image A" to "Image D".
    void setImage(size_t slot, const std::string& path) const;
    void setTime(double time) const;
    // From now on the frames follow setTime's times (ffgl::kTmzFollowHostTime); false when the
    // module does not answer the code.
    bool followHostTime() const;
    // The plugMain call alone, without waiting for the GPU.
    void process();

private:
    uint32_t index(const char* name) const;

    const tmzhost::Module& module_;
    void* id_ = nullptr;
    ffgl::TextureStruct texture_;
    ffgl::TextureStruct* inputs_[1];
    ffgl::ProcessOpenGLStruct frame_;
};

}  // namespace tmzbench
