// An export's length from the settings it is given: the shortest loop that closes every motion
// on the frame grid (--seconds auto), and a warning when a length given does not close it. The
// periods come from the module's own motion maths (plugin/loop_period.h), the frame times of
// animated pictures from the files, read the way the module reads them.
#pragma once

#include "host/session/describe.h"
#include "host/session/session_options.h"
#include "host/session/settings.h"
#include "plugin/loop_period.h"

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace tmzhost {

// A render's frames and the length asked for: --seconds S, or --seconds auto for the settings'
// own loop, found once the module is described.
struct LoopRequest : SessionOptions {
    double seconds = 0.0;      // 0: the length is --frames
    bool autoSeconds = false;
};

// What sets the pace of the frames, as the module will read it: each parameter of the module's
// listing at its default, overridden by the values given (the last one for a name counts), each
// stored as the float the module receives.
struct LoopSettings {
    tmz::TileSettings tiles;
    std::array<std::string, 4> images;  // "Image A" .. "Image D"
    bool videoInput = false;            // an effect: the host feeds it a picture
};
LoopSettings loopSettings(const ModuleInfo& info, const std::vector<ParamValue>& values);

struct LoopPlan {
    std::vector<tmz::Period> periods;
    std::array<double, 4> animationSeconds{};    // one pass of each, 0 for none
    tmz::LoopLength loop;                        // frames 0: none within the bound
};
// At `fps`, for an export of `size`: a miss at the seam is measured in its pixels.
LoopPlan planLoop(const LoopSettings& settings, double fps, tmz::OutputSize size);

// "slide every 2.667 s ("Speed" 50, "Tiles" 12, "Pattern" ABCD)", one per period.
std::string describePeriod(const tmz::Period& period, const LoopSettings& settings);

// For --seconds auto: sets `options.frames` to the loop and says so on `out`; false with an
// error on `err` when no loop exists within the bound (naming what to change). For --seconds S:
// a warning on `err` when S is not a whole number of loops, naming the nearest lengths that are.
bool planExport(const ModuleInfo& info, const std::vector<ParamValue>& values, LoopRequest& options,
                std::ostream& out, std::ostream& err);

}  // namespace tmzhost
