#include "plugin/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace tmz {

double advanceFrameClock(double& lastClock, double now) {
    const double previous = lastClock;
    lastClock = now;
    if (previous < 0.0) return kFirstFrameSeconds;
    const double gap = now - previous;
    if (!(gap > 0.0)) return 0.0;  // backwards, or a NaN reading
    return std::min(gap, kLongestFrameSeconds);
}

double advanceHostClock(double& lastHostTime, double hostTime) {
    if (!std::isfinite(hostTime)) return 0.0;  // keep the last good time to count from
    const double previous = lastHostTime;
    lastHostTime = hostTime;
    if (std::isnan(previous)) return 0.0;
    const double step = hostTime - previous;
    return step > 0.0 && step <= kLongestHostStepSeconds ? step : 0.0;
}

}  // namespace tmz
