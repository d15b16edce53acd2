// How long the tile line takes to show the same picture again, and the shortest loop on a
// frame grid that closes every motion at once. Plain numbers beside the motion maths that draws
// the frames (advanceMotion), so that an export plans its length with the same formulas.
#pragma once

#include "plugin/motion.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

// Longer loops are not looked for: a setting that needs more is named instead.
constexpr double kLongestLoopSeconds = 60.0;

// The file parameters of sources A..D, which name an animation's period.
constexpr const char* kImageSettings[4] = {"Image A", "Image B", "Image C", "Image D"};

// One motion that repeats, and the setting that sets its pace.
struct Period {
    std::string setting;      // "Speed", "Pop Speed", "Spin", "Image A" .. "Image D"
    double seconds = 0.0;     // > 0
    double tolerance = 0.0;   // seconds a loop may miss a whole number of periods by, unseen
};

// Which sources A..D the frames show: those in the pattern, unless the effect's input video
// ("Use Video") replaces them.
std::array<bool, 4> sourcesShown(const TileSettings& settings, bool videoInput);

// The periods of everything that moves (empty for a still picture):
// - slide: the offset wraps nothing the eye sees after a whole pattern: length / |slideSpeed|
//   ("Alternate" and "Phase" do not change it);
// - Pop, when on: a sweep takes 1 / |"Pop Speed"|, a "Bounce" there and back twice that;
// - spin: 360 / |"Spin"| seconds a turn;
// - each animation a shown source plays: `animationSeconds` (0 for a still or no picture).
std::vector<Period> loopPeriods(const TileSettings& settings, const std::array<double, 4>& animationSeconds,
                                bool videoInput);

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
