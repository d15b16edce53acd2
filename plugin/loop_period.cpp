#include "plugin/loop_period.h"

#include <algorithm>
#include <cmath>

namespace tmz {

namespace {

// Animations change frames at whole milliseconds: their loop must meet exactly.
constexpr double kAnimationSlackSeconds = 1e-9;
// advanceMotion keeps the Pop phase on its grid: a loop that misses by less than half a step
// lands on the sweep's start, not at its far end.
constexpr double kPopGridSlack = 0.45 / kMotionGrid;

void addMotion(std::vector<Period>& out, ParamId param, double seconds, double tolerance) {
    if (std::isfinite(seconds) && seconds > 0.0) out.push_back({paramName(param), param, -1, seconds, tolerance});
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

std::vector<Period> loopPeriods(const TileSettings& s, const std::array<double, 4>& animationSeconds, bool videoInput,
                                OutputSize size) {
    std::vector<Period> out;
    const int tiles = tileCount(s.tiles);
    // Pixels a slot spans along the line: the line runs along the output, or along a slice of it.
    const double slotPixels = std::max(size.width, size.height) / tiles;
    // The largest tile's half diagonal and the farthest shift, in pixels: what a turn moves most.
    double largest = 0.0;
    double shifted = 0.0;
    for (const SourceSettings& src : s.sources) {
        largest = std::max(largest, std::fabs(src.size));
        shifted = std::max(shifted, std::fabs(src.size) * std::hypot(src.shiftX, src.shiftY));
    }
    const double tile = std::fabs(s.scale / (s.gap + 1.0)) * slotPixels;
    const double magnified = s.pop ? std::max(std::fabs(s.popScale), 1.0) : 1.0;
    const double stretch = std::max(std::fabs(s.scaleX), std::fabs(s.scaleY));
    const double radius = tile * magnified * (0.5 * largest * stretch * std::sqrt(2.0) + shifted);

    const double slide = std::fabs(slideSpeed(s));  // slots a second
    addMotion(out, kSpeed, slidePeriod(s, videoInput) / slide, kSeamPixels / (slide * slotPixels));
    if (s.pop) {
        const double sweeps = std::fabs(s.popSpeed);
        // The magnifier crosses tiles + 2 slots a sweep and moves a tile's edge by up to its scale.
        double tolerance = kSeamPixels / (sweeps * (tiles + 2) * slotPixels * magnified);
        if (s.popFrom != kBounce) tolerance = std::min(tolerance, kPopGridSlack / sweeps);
        addMotion(out, kPopSpeed, (s.popFrom == kBounce ? 2.0 : 1.0) / sweeps, tolerance);
    }
    const double turns = std::fabs(s.spin) / 360.0;
    addMotion(out, kSpin, 1.0 / turns, kSeamPixels / (turns * 2.0 * kPi * std::max(radius, 1.0)));
    const std::array<bool, 4> shown = sourcesShown(s, videoInput);
    for (size_t i = 0; i < 4; ++i) {
        const double t = animationSeconds[i];
        const int letter = static_cast<int>(i);
        if (shown[i] && std::isfinite(t) && t > 0.0)
            out.push_back({paramName(kImage, letter), kImage, letter, t, kAnimationSlackSeconds});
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
