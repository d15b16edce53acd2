// The module's frame clock: how far the motion moves on between two frames.
#pragma once

namespace tmz {

constexpr double kFirstFrameSeconds = 1.0 / 60.0;
constexpr double kLongestFrameSeconds = 0.1;  // a stall or a hidden layer must not make tiles jump
// A host time further ahead than this is a new timeline (a seek), not a frame step.
constexpr double kLongestHostStepSeconds = 60.0;

// Seconds to advance for a frame drawn at `now` (monotonic seconds). `lastClock` holds the
// previous frame's reading, negative before the first frame, and is set to `now`. The first
// frame gets 1/60 s, a clock that goes backwards 0, any other gap at most 0.1 s.
double advanceFrameClock(double& lastClock, double now);

// The same on the host's timeline: frame k at host time t shows exactly the state at t minus
// the first frame's time, however long each frame took to draw. The first frame, a time that
// is not finite, goes backwards or jumps more than a minute ahead advance by 0; the frame after
// such a jump counts from the new time. `lastHostTime` is NaN before the first frame.
double advanceHostClock(double& lastHostTime, double hostTime);

}  // namespace tmz
