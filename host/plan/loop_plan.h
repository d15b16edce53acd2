// An export's length from the settings it is given: the shortest loop after which the module
// draws frame 0 again byte for byte (--seconds auto), and a warning when a length given does not
// close. Loops are checked with the module's own motion maths (plugin/loop_period.h), the frame
// times of animated pictures read from the files the way the module reads them.
#pragma once

#include "host/encode/writer.h"
#include "host/session/describe.h"
#include "host/session/session_options.h"
#include "host/session/settings.h"
#include "plugin/loop_period.h"

#include <array>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace tmzhost {

// A render's frames and the length asked for: --seconds S, or --seconds auto for the settings'
// own loop, found once the module is described.
struct LoopRequest : SessionOptions {
    double seconds = 0.0;      // 0: the length is --frames
    bool autoSeconds = false;
    bool fpsGiven = false;     // --fps given; a GIF without it plays at the planner's rate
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
    tmz::Moving moving;               // the settings, nudged where `nudges` says
    std::vector<tmz::Period> periods;
    tmz::LoopLength loop;             // frames 0: none within the bound
    std::vector<tmz::Nudge> nudges;   // settings moved by a hair so that the loop closes
};
// At `fps`, for an export of `size` (what a nudge is measured in): the shortest loop that closes
// byte for byte as the settings are; with `nudge`, when there is none, the shortest that closes
// once settings are nudged.
LoopPlan planLoop(const LoopSettings& settings, double fps, tmz::OutputSize size, bool nudge = false);

// "slide every 2.667 s ("Speed" 50, "Tiles" 12, "Pattern" ABCD)", one per period.
std::string describePeriod(const tmz::Period& period, const LoopSettings& settings);

// A setting's value as the module holds it (a float), in the fewest digits that give that float
// back: 40.0005, 0.35, 37.999737.
std::string settingValue(double value);

// One way to make settings loop that have none: values for one setting or a few together, each
// planned with everything else that moves, or (at a rate that is not whole) a whole rate.
struct Suggestion {
    std::vector<std::pair<tmz::ParamId, double>> values;
    double fps = 0.0;  // > 0: this rate instead, the settings as they are
};
// What the message for settings without a loop suggests, in its order. `maxFps` caps a rate
// suggested (a GIF plays at most kGifMaxFps).
std::vector<Suggestion> suggestions(const LoopPlan& plan, double fps, double maxFps = 1000.0);
// The suggestion as options: {"Speed=40", "Spin=12"}, or {} for a rate.
std::vector<std::string> asSettings(const Suggestion& suggestion);

// Checks and plans an export's rate and length:
// - a GIF: an explicit --fps above kGifMaxFps is refused; without --fps the rate is the highest
//   up to kGifMaxFps at which the loop closes soonest;
// - --seconds auto: sets `options.frames` to the loop and says so on `out`, with settings nudged
//   in `values` where that closes a loop; false with an error on `err` when no loop exists
//   within the bound (naming what to change);
// - --seconds S: a warning on `err` when frame S x fps does not show frame 0, naming the
//   nearest lengths that do.
bool planExport(const ModuleInfo& info, std::vector<ParamValue>& values, LoopRequest& options, OutputKind kind,
                std::ostream& out, std::ostream& err);

}  // namespace tmzhost
