#include "plugin/frame_clock.h"

#include <algorithm>

namespace tmz {

double advanceFrameClock(double& lastClock, double now) {
    const double previous = lastClock;
    lastClock = now;
    if (previous < 0.0) return kFirstFrameSeconds;
    const double gap = now - previous;
    if (!(gap > 0.0)) return 0.0;  // backwards, or a NaN reading
    return std::min(gap, kLongestFrameSeconds);
}

}  // namespace tmz
