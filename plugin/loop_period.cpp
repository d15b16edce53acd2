#include "plugin/loop_period.h"

#include <cmath>

namespace tmz {

namespace {

// A motion that misses a whole turn by this share of its period is taken as closed: the
// parameters arrive as floats, so 0.35 sweeps a second is 0.3499999940 and never closes exactly.
constexpr double kMotionSlack = 1e-4;
// Animations change frames at whole milliseconds: their loop must meet exactly.
constexpr double kAnimationSlackSeconds = 1e-6;

void addMotion(std::vector<Period>& out, const char* setting, double seconds) {
    if (std::isfinite(seconds) && seconds > 0.0) out.push_back({setting, seconds, seconds * kMotionSlack});
}

}  // namespace

std::array<bool, 4> sourcesShown(const TileSettings& s, bool videoInput) {
    std::array<bool, 4> shown{};
    const std::array<int, 4>& sources = patternSources(s.pattern);
    for (int j = 0; j < patternLength(s.pattern); ++j) shown[static_cast<size_t>(sources[static_cast<size_t>(j)])] = true;
    if (videoInput) {
        for (size_t i = 0; i < 4; ++i)
            if (s.useVideo == kVideoAllTiles || s.useVideo == static_cast<int>(i) + 1) shown[i] = false;
    }
    return shown;
}

std::vector<Period> loopPeriods(const TileSettings& s, const std::array<double, 4>& animationSeconds, bool videoInput) {
    std::vector<Period> out;
    // The offset wraps at 12 slots, a whole number of every pattern length: only the pattern counts.
    addMotion(out, "Speed", patternLength(s.pattern) / std::fabs(slideSpeed(s)));
    if (s.pop) addMotion(out, "Pop Speed", (s.popFrom == kBounce ? 2.0 : 1.0) / std::fabs(s.popSpeed));
    addMotion(out, "Spin", 360.0 / std::fabs(s.spin));
    const std::array<bool, 4> shown = sourcesShown(s, videoInput);
    for (size_t i = 0; i < 4; ++i) {
        const double t = animationSeconds[i];
        if (shown[i] && std::isfinite(t) && t > 0.0) out.push_back({kImageSettings[i], t, kAnimationSlackSeconds});
    }
    return out;
}

bool closesLoop(const std::vector<Period>& periods, double seconds) {
    for (const Period& p : periods) {
        const double turns = std::round(seconds / p.seconds);
        if (turns < 1.0 || std::fabs(seconds - turns * p.seconds) > p.tolerance) return false;
    }
    return true;
}

LoopLength shortestLoop(const std::vector<Period>& periods, double fps, double longestSeconds) {
    if (!(fps > 0.0) || !std::isfinite(fps)) return {};
    if (periods.empty()) return {1, 1.0 / fps};
    const double last = std::floor(longestSeconds * fps + 1e-9);
    for (uint32_t n = 1; n <= last; ++n) {
        const double seconds = n / fps;
        if (closesLoop(periods, seconds)) return {n, seconds};
    }
    return {};
}

std::vector<Period> periodsToChange(const std::vector<Period>& periods, double fps, double longestSeconds) {
    std::vector<Period> alone;
    for (const Period& p : periods)
        if (shortestLoop({p}, fps, longestSeconds).frames == 0) alone.push_back(p);
    return alone.empty() ? periods : alone;
}

}  // namespace tmz
