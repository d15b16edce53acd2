// How long the tile line takes to show the same picture again, and the shortest loop on a
// frame grid that closes every motion at once. Plain numbers beside the motion maths that draws
// the frames (advanceMotion), so that an export plans its length with the same formulas.
#pragma once

#include "plugin/motion.h"
#include "plugin/parameters.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

// Longer loops are not looked for: a setting that needs more is named instead.
constexpr double kLongestLoopSeconds = 60.0;
// A loop may miss a whole number of a motion's periods by this much movement at the seam, in
// pixels of the export: nobody sees it, and the frame after the seam moves on as usual.
constexpr double kSeamPixels = 0.05;

// One motion that repeats, and the setting that sets its pace.
struct Period {
    std::string setting;      // its name: "Speed", "Pop Speed", "Spin", "Image A" .. "Image D"
    ParamId param = kSpeed;   // kSpeed, kPopSpeed, kSpin or kImage
    int letter = -1;          // kImage: the source, 0..3 for A..D
    double seconds = 0.0;     // > 0
    double tolerance = 0.0;   // seconds a loop may miss a whole number of periods by, unseen
};

// The export's size: what a miss at the seam is measured in.
struct OutputSize {
    double width = 1920.0;
    double height = 1080.0;
};

// Which sources A..D the frames show: those in the pattern, unless the effect's input video
// ("Use Video") replaces them.
std::array<bool, 4> sourcesShown(const TileSettings& settings, bool videoInput);

// The periods of everything that moves (empty for a still picture), with the values as the
// module holds them (floats):
// - slide: slidePeriod slots (the pattern, or less where its sources look alike) / |slideSpeed|;
// - Pop, when on: a sweep takes 1 / |"Pop Speed"|, a "Bounce" there and back twice that;
// - spin: 360 / |"Spin"| seconds a turn;
// - each animation a shown source plays: `animationSeconds` (0 for a still or no picture); its
//   frames change on whole milliseconds, so its loop must meet exactly.
// A motion's tolerance is what moves a tile by kSeamPixels at `size`; the Pop sweep that jumps
// back to its start ("Start to End", "End to Start") must also land on the motion grid.
std::vector<Period> loopPeriods(const TileSettings& settings, const std::array<double, 4>& animationSeconds,
                                bool videoInput, OutputSize size);

// Whether `seconds` is a whole number (at least one) of every period, each within its tolerance.
bool closesLoop(const std::vector<Period>& periods, double seconds);

struct LoopLength {
    uint32_t frames = 0;  // 0: none up to the bound
    double seconds = 0.0;
};

// The smallest whole number of frames at `fps` whose length closes every period, looked for up
// to `longestSeconds`. A still picture loops after one frame.
LoopLength shortestLoop(const std::vector<Period>& periods, double fps, double longestSeconds = kLongestLoopSeconds);

// When there is no loop: the periods that have none on their own, or, when each has one but
// not all of them together, every period.
std::vector<Period> periodsToChange(const std::vector<Period>& periods, double fps,
                                    double longestSeconds = kLongestLoopSeconds);

}  // namespace tmz
