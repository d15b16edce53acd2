// The tile program's uniforms as plain numbers: each uniform a struct of named floats laid out as
// plugin/shaders/tile_frame.glsl declares it, filled from one frame's settings and motion, and one
// table of them that both the location lookup and the upload walk. No GL, so it is tested directly.
#pragma once

#include "plugin/motion.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tmz {

// Slots and rows either side of a pixel the fragment stage looks at, at most. The shader gets
// them from here when its source is assembled (plugin/shaders.cpp). It marks the tiles covering
// a pixel in 128 bits, 16 for each row: 2 x 6 + 1 slots a row, 2 x 3 + 1 rows.
constexpr int kMaxTileReach = 6;
constexpr int kMaxRowReach = 3;
static_assert(2 * kMaxTileReach + 1 <= 16 && (2 * kMaxRowReach + 1) * 16 <= 128, "the covering mask's room");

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

// uSrcA[source]
struct SourcePlace {
    float size;      // "<L> Size"
    float rotation;  // "<L> Rotate", in radians
    float shiftX;    // "<L> Shift X"
    float shiftY;    // "<L> Shift Y"
};
// uSrcB[source]
struct SourcePicture {
    float shown;      // "Image <L>" has a picture on screen
    float aspect;     // its width / height, or the video's when it shows the video
    float fromVideo;  // "Use Video" as this source, or "All Tiles"
    float unused;
};
// uPat
struct PatternUniform {
    float patternSource[4];  // "Pattern": the source id at each position
};
// uLine
struct LineUniform {
    float tileCount;      // "Tiles"
    float gap;            // "Gap"
    float patternLength;  // of "Pattern"
    float startOffset;    // "Start From"
};
// uScale
struct ScaleUniform {
    float scale;       // "Scale"
    float stretchX;    // "Scale X"
    float stretchY;    // "Scale Y"
    float lockAspect;  // "Lock Aspect"
};
// uMove
struct MoveUniform {
    float direction;   // "Direction"
    float moveOffset;  // slide ("Speed") plus "Phase"
    float linePos;     // "Line Pos"
    float spinAngle;   // "Spin", turned so far
};
// uRows
struct RowsUniform {
    float rowCount;     // "Rows"
    float rowGap;       // "Row Gap"
    float alternate;    // "Alternate"
    float removeBlack;  // "Remove Black"
};
// uPop
struct PopUniform {
    float popOn;        // "Pop"
    float popScale;     // "Pop Scale"
    float popPosition;  // "Pop Speed", "Pop From"
    float unused;
};
// uVid
struct VideoUniform {
    float unused;
    float straightAlpha;  // "Straight Alpha"
    float extentU;        // the input's picture inside its padded texture
    float extentV;
};
// uReach: see reach()
struct ReachUniform {
    float tileReach;     // slots either side
    float rowReach;      // rows either side
    float popTileReach;  // the same near the magnifier
    float popRowReach;
};

// Every uniform of the tile program but its samplers, in one block of floats.
struct TileUniforms {
    std::array<SourcePlace, 4> srcA{};
    std::array<SourcePicture, 4> srcB{};
    PatternUniform pat{};
    LineUniform line{};
    ScaleUniform scale{};
    MoveUniform move{};
    RowsUniform rows{};
    PopUniform pop{};
    VideoUniform vid{};
    ReachUniform reach{};
    float fit = 0.0f;  // uFit: "Fit Direction" with "Each Slice"
};

// One uniform of TileUniforms: its GLSL name, where it lies, and the value each component is
// unpacked into at the top of the GLSL (unpackUniforms, source(); "" for one never read).
struct UniformField {
    const char* name;
    size_t offset;  // in TileUniforms
    int width;      // floats an element: 4 (vec4) or 1 (float)
    int count;      // elements: 4 for an array per source
    std::array<const char*, 4> unpacked;
};

inline constexpr UniformField kTileUniformFields[] = {
    {"uSrcA", offsetof(TileUniforms, srcA), 4, 4, {"size", "rotation", "shift.x", "shift.y"}},
    {"uSrcB", offsetof(TileUniforms, srcB), 4, 4, {"shown", "aspect", "fromVideo", ""}},
    {"uPat", offsetof(TileUniforms, pat), 4, 1,
     {"patternSource[0]", "patternSource[1]", "patternSource[2]", "patternSource[3]"}},
    {"uLine", offsetof(TileUniforms, line), 4, 1, {"tileCount", "gap", "patternLength", "startOffset"}},
    {"uScale", offsetof(TileUniforms, scale), 4, 1, {"scale", "stretch.x", "stretch.y", "lockAspect"}},
    {"uMove", offsetof(TileUniforms, move), 4, 1, {"direction", "moveOffset", "linePos", "spinAngle"}},
    {"uRows", offsetof(TileUniforms, rows), 4, 1, {"rowCount", "rowGap", "alternate", "removeBlack"}},
    {"uPop", offsetof(TileUniforms, pop), 4, 1, {"popOn", "popScale", "popPosition", ""}},
    {"uVid", offsetof(TileUniforms, vid), 4, 1, {"", "straightAlpha", "videoExtent.x", "videoExtent.y"}},
    {"uReach", offsetof(TileUniforms, reach), 4, 1, {"tileReach", "rowReach", "popTileReach", "popRowReach"}},
    {"uFit", offsetof(TileUniforms, fit), 1, 1, {"fitDirection", "", "", ""}},
};
constexpr size_t kTileUniformCount = sizeof kTileUniformFields / sizeof kTileUniformFields[0];

// The table covers TileUniforms float by float, in order, without a gap: an upload of each
// field's floats from its offset sends every value and nothing else.
constexpr bool fieldsTileTheBlock() {
    size_t end = 0;
    for (const UniformField& f : kTileUniformFields) {
        if (f.offset != end) return false;
        end += sizeof(float) * static_cast<size_t>(f.width * f.count);
    }
    return end == sizeof(TileUniforms);
}
static_assert(sizeof(SourcePlace) == 4 * sizeof(float) && sizeof(SourcePicture) == 4 * sizeof(float) &&
                  sizeof(PatternUniform) == 4 * sizeof(float) && sizeof(LineUniform) == 4 * sizeof(float) &&
                  sizeof(ScaleUniform) == 4 * sizeof(float) && sizeof(MoveUniform) == 4 * sizeof(float) &&
                  sizeof(RowsUniform) == 4 * sizeof(float) && sizeof(PopUniform) == 4 * sizeof(float) &&
                  sizeof(VideoUniform) == 4 * sizeof(float) && sizeof(ReachUniform) == 4 * sizeof(float),
              "a vec4 is four floats");
static_assert(fieldsTileTheBlock(), "kTileUniformFields covers TileUniforms in order");

// A field's first float in a block.
inline const float* fieldValues(const TileUniforms& block, const UniformField& field) {
    return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(&block) + field.offset);
}

// Slots and rows around a pixel that a tile can reach, each rounded and capped: tiles and rows,
// then the same near the magnifier (the unmagnified ones without Pop).
ReachUniform reach(const TileSettings& settings);

TileUniforms tileUniforms(const MotionState& state, const TileSettings& settings,
                          const std::array<SlotInfo, 4>& slots, const VideoInfo& video);

}  // namespace tmz
