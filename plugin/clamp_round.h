// Host floats to whole numbers: clamped in double first, so a stored 1e30 cannot overflow the
// conversion; halves round away from zero; NaN gives the low end.
#pragma once

#include <algorithm>
#include <cmath>

namespace tmz {

inline int clampRound(double value, int lo, int hi) {
    if (std::isnan(value)) return lo;
    return static_cast<int>(std::round(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi))));
}

}  // namespace tmz
