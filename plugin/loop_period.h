// How long the tile line takes to show the same picture again, and the shortest loop on a
// frame grid after which the module draws frame 0 again byte for byte. Plain numbers beside the
// motion maths that draws the frames (advanceMotion): a loop closes when the motion the module
// computes for frame N, on its grid, is frame 0's, so an export is planned with the module's own
// arithmetic rather than with formulas that approximate it.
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
// How far a nudged setting may move a tile, over the whole loop, from where the setting given
// puts it, in pixels of the export: nobody sees it.
constexpr double kNudgePixels = 0.05;

// One motion that repeats, and the setting that sets its pace.
struct Period {
    std::string setting;      // its name: "Speed", "Pop Speed", "Spin", "Image A" .. "Image D"
    ParamId param = kSpeed;   // kSpeed, kPopSpeed, kSpin or kImage
    int letter = -1;          // kImage: the source, 0..3 for A..D
    double seconds = 0.0;     // > 0
    double nudge = 0.0;       // seconds a loop may miss a whole number of periods by and still be
                              // closed by nudging the setting (kNudgePixels); 0 for an animation
};

// The export's size: what a nudge is measured in.
struct OutputSize {
    double width = 1920.0;
    double height = 1080.0;
};

// What moves in an export's frames.
struct Moving {
    TileSettings settings;                     // as the module holds them (floats)
    std::array<double, 4> animationSeconds{};  // one pass of each source's animation; 0 for none
    bool videoInput = false;                   // an effect: the video is there
};

// Which sources A..D the frames show: those in the pattern, unless the effect's input video
// ("Use Video") replaces them.
std::array<bool, 4> sourcesShown(const TileSettings& settings, bool videoInput);

// The periods of everything that moves (empty for a still picture), with the values as the
// module holds them:
// - slide: slidePeriod slots (the pattern, or less where its sources look alike) / |slideSpeed|;
// - Pop, when on: a sweep takes 1 / |"Pop Speed"|, a "Bounce" there and back twice that;
// - spin: 360 / |"Spin"| seconds a turn;
// - each animation a shown source plays (its frames change on whole milliseconds).
// A motion's nudge is what moves a tile by kNudgePixels at `size`.
std::vector<Period> loopPeriods(const Moving& moving, OutputSize size);

// Frame k of an export at `fps` against frame 0, in the module's own maths: the motion
// advanceMotion gives for the host's time k / fps (the module's timeline on the host's time),
// on its grid, and the animations' clocks in whole passes. Equal motion draws equal frames.
class FrameCheck {
public:
    FrameCheck(const Moving& moving, double fps);
    // Whether frame `frame` shows `period`'s motion as frame 0 does.
    bool closes(const Period& period, uint32_t frame) const;
    // The same for every period at once (the motion worked out once).
    bool closes(const std::vector<Period>& periods, uint32_t frame) const;

private:
    bool near(const Period& period, uint32_t frame) const;
    MotionState at(uint32_t frame) const;
    bool same(const Period& period, const MotionState& state, uint32_t frame) const;

    Moving moving_;
    double fps_;
    MotionState zero_;
};

struct LoopLength {
    uint32_t frames = 0;  // 0: none up to the bound
    double seconds = 0.0;
};

// The whole number of frames a loop of `longestSeconds` at most may have at `fps`.
uint32_t longestLoopFrames(double fps, double longestSeconds = kLongestLoopSeconds);

// The smallest number of frames at `fps` after which every period shows frame 0 again, looked
// for up to `longestSeconds`. A still picture loops after one frame.
LoopLength shortestLoop(const Moving& moving, const std::vector<Period>& periods, double fps,
                        double longestSeconds = kLongestLoopSeconds);

// A setting moved so that a loop closes.
struct Nudge {
    ParamId param;
    double from;  // both floats, as the module holds them
    double to;
};

struct NudgedLoop {
    LoopLength loop;            // frames 0: none
    std::vector<Nudge> nudges;  // one per period nudged
    Moving moving;              // with the nudged settings
};

// When no loop closes within `longestSeconds` as the settings are: the shortest one that
// closes once the settings of the periods that miss it are nudged, each to a float with which
// its motion closes exactly and which moves the tiles by no more than kNudgePixels over the
// loop. Animations are never nudged: a loop must meet them as they are.
NudgedLoop shortestNudgedLoop(const Moving& moving, const std::vector<Period>& periods, double fps,
                              double longestSeconds = kLongestLoopSeconds);

}  // namespace tmz
