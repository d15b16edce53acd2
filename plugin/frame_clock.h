// The module's own frame clock: how far the motion moves on between two frames.
#pragma once

namespace tmz {

constexpr double kFirstFrameSeconds = 1.0 / 60.0;
constexpr double kLongestFrameSeconds = 0.1;  // a stall or a hidden layer must not make tiles jump

// Seconds to advance for a frame drawn at `now` (monotonic seconds). `lastClock` holds the
// previous frame's reading, negative before the first frame, and is set to `now`. The first
// frame gets 1/60 s, a clock that goes backwards 0, any other gap at most 0.1 s.
double advanceFrameClock(double& lastClock, double now);

}  // namespace tmz
