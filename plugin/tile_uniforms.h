// The tile program's uniforms as plain numbers. One table of components (tile_uniforms.cpp):
// each a float with the GLSL value the shader unpacks it into and the line that fills it from
// one frame's settings and motion. The upload, the shader's uniform declarations and its
// unpacking are all made from that table, so a component is written once. No GL, so it is
// tested directly.
#pragma once

#include "plugin/motion.h"
#include "plugin/picture_extent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

// Slots and rows either side of a pixel the fragment stage looks at, at most. The shader gets
// them from here when its source is assembled (plugin/shaders.cpp). It marks the tiles covering
// a pixel in 128 bits, 16 for each row: 2 x 6 + 1 slots a row, 2 x 3 + 1 rows.
constexpr int kMaxTileReach = 6;
constexpr int kMaxRowReach = 3;
static_assert(2 * kMaxTileReach + 1 <= 16 && (2 * kMaxRowReach + 1) * 16 <= 128, "the covering mask's room");

// A tile colours the pixels whose place in its picture lies within kEdgeMargin of the picture
// (uv in [-kEdgeMargin, 1 + kEdgeMargin]), or further where the one-pixel fade of its border
// reaches further, as it does on tiles below about 50 px (plugin/shaders/tile_frame.glsl).
constexpr double kEdgeMargin = 0.01;

// The reach's allowance beyond a tile's own half size: slots to spare, and the factor for a
// turned picture (a square's diagonal, a little above sqrt 2).
constexpr double kReachSpare = 0.02;
constexpr double kTurnedReach = 1.4143;

// What the slots and the input hand to the uniforms.
struct SlotInfo {
    bool hasTexture = false;
    float aspect = 1.0f;
};
struct VideoInfo {
    bool present = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hardwareWidth = 0;
    uint32_t hardwareHeight = 0;
};

// How far from its slot's centre a tile can colour a pixel, in slots along the line and in rows
// across it, each capped: then the same near the magnifier (the unmagnified ones without Pop).
// The fragment stage adds the reach of the border's fade, which is in pixels, and rounds each to
// the whole slots and rows it looks at either side of a pixel.
struct Reach {
    float tileExtent;
    float rowExtent;
    float popTileExtent;
    float popRowExtent;
};
Reach reach(const TileSettings& settings);

// One frame's inputs to the uniforms, with what several components share worked out once.
struct UniformInputs {
    UniformInputs(const MotionState& motion, const TileSettings& settings, const std::array<SlotInfo, 4>& slots,
                  const VideoInfo& video);
    const MotionState& motion;
    const TileSettings& settings;
    const std::array<SlotInfo, 4>& slots;
    std::array<bool, 4> fromVideo;  // "Use Video" puts the input in this source
    float videoAspect;              // the input's width / height
    PictureExtent videoExtent;      // the input's picture inside its padded texture
    Reach reach;
};

// How the shader takes a component: as it is, rounded to a whole number, or on above one half.
enum class GlslType { Float, Int, Bool };

// One float of the uniforms: the GLSL value the shader unpacks it into ("stretch.x" is part of
// a vec2, "patternSource[2]" an element of an array), how, and how it is filled. A source's
// component is a field of the GLSL Source, filled for each source (0..3 for A..D).
struct UniformComponent {
    const char* name;
    GlslType type;
    float (*fill)(const UniformInputs& in, size_t source);
};

struct Components {
    const UniformComponent* items;
    size_t count;
    const UniformComponent* begin() const { return items; }
    const UniformComponent* end() const { return items + count; }
    // vec4s they fill: four components to each, the last one padded.
    size_t vec4s() const { return (count + 3) / 4; }
};
// The line's components (uniform vec4 uLine[]) and each source's (uniform vec4 uSource[], the
// sources one after another).
Components lineComponents();
Components sourceComponents();

// Every uniform of the tile program but its samplers, as uploaded: the components in table
// order, the padding zero.
struct TileUniforms {
    std::vector<float> line;
    std::vector<float> sources;
    // A component's value by its GLSL name; NaN for a name the tables lack.
    float value(const std::string& name, size_t source = 0) const;
};

// Fills every float of `u`, whatever it held before (the module keeps one block from frame to
// frame).
void fillTileUniforms(TileUniforms& u, const UniformInputs& in);
TileUniforms tileUniforms(const MotionState& state, const TileSettings& settings,
                          const std::array<SlotInfo, 4>& slots, const VideoInfo& video);

// The uniforms' GLSL, made from the tables: their declarations, a global for each value of the
// line with unpackUniforms() to set them, and struct Source with source(id). It comes before
// plugin/shaders/tile_frame.glsl.
std::string tileUniformGlsl();

}  // namespace tmz
