/*
 * Turns clock readings into the motion's progress. advanceFrameClock gives a clamped step from
 * monotonic seconds. advanceHostClock places the timeline on host time and starts a new stretch on
 * the first frame, on a backwards step, or on a jump of more than a minute.
 */
#include "plugin/frame_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tmz {

double advanceFrameClock(double& lastClock, double now) {
    const double previous = lastClock;
    lastClock = now;
    if (previous < 0.0) return kFirstFrameSeconds;
    const double gap = now - previous;
    if (!(gap > 0.0)) return 0.0;  // backwards, or a NaN reading
    return std::min(gap, kLongestFrameSeconds);
}

HostClock::HostClock()
    : stretchHost(std::numeric_limits<double>::quiet_NaN()), stretchTimeline(0.0),
      lastHost(std::numeric_limits<double>::quiet_NaN()) {}

double advanceHostClock(HostClock& clock, double hostTime, double timeline) {
    if (!std::isfinite(hostTime)) return timeline;  // keep the last good time to count from
    const double step = hostTime - clock.lastHost;  // NaN before the first frame
    clock.lastHost = hostTime;
    // The negated test also catches the NaN step of the first frame. Host times 10.0 then 10.5,
    // starting from timeline 3, give 3 then 3.5.
    if (!(step >= 0.0 && step <= kLongestHostStepSeconds)) {
        clock.stretchHost = hostTime;
        clock.stretchTimeline = timeline;
        return timeline;
    }
    return clock.stretchTimeline + (hostTime - clock.stretchHost);
}

}  // namespace tmz
