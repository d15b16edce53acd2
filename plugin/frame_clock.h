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

// Where the motion's timeline stands on the host's time: the timeline is the host's time minus
// where the current stretch of it began, taken as it is rather than summed frame by frame, so a
// frame at host time k / fps after a start at 0 is at exactly k / fps.
struct HostClock {
    double stretchHost;      // host time where the current stretch began (NaN: no frame yet)
    double stretchTimeline;  // the timeline's time there
    double lastHost;         // the last finite host time
    HostClock();
};

// The timeline's time for a frame at `hostTime`, the previous frame having been at `timeline`.
// The first frame, a time that is not finite, goes backwards or jumps more than a minute ahead
// stays at `timeline`; the frames after such a jump count on from the new time.
double advanceHostClock(HostClock& clock, double hostTime, double timeline);

}  // namespace tmz
