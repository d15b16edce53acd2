#include "plugin/motion.h"

#include <algorithm>
#include <cmath>

namespace tmz {

namespace {

constexpr double kTau = 2.0 * kPi;

// Into [0, period), also for negative speeds; anything non-finite starts over at 0.
double wrapPositive(double value, double period) {
    if (!std::isfinite(value)) return 0.0;
    double r = std::fmod(value, period);
    if (r < 0.0) r += period;
    return r < period ? r : 0.0;  // -1e-17 + 12 rounds to 12
}

// fmod keeps the sign: (-period, period).
double wrapSigned(double value, double period) {
    if (!std::isfinite(value)) return 0.0;
    return std::fmod(value, period);
}

const std::array<std::array<int, 4>, 7> kPatternSources = {{
    {0, 0, 0, 0},  // A
    {1, 1, 1, 1},  // B
    {2, 2, 2, 2},  // C
    {3, 3, 3, 3},  // D
    {0, 1, 0, 1},  // AB
    {0, 1, 2, 0},  // ABC
    {0, 1, 2, 3},  // ABCD
}};
const std::array<int, 7> kPatternLengths = {1, 1, 1, 1, 2, 3, 4};

int patternIndex(int pattern) { return std::clamp(pattern, 0, static_cast<int>(kPatternLengths.size()) - 1); }

}  // namespace

int tileCount(double tiles) { return clampRound(tiles, 1, kMaxTiles); }
int rowCount(double rows) { return clampRound(rows, 1, kMaxRows); }

const std::array<int, 4>& patternSources(int pattern) { return kPatternSources[static_cast<size_t>(patternIndex(pattern))]; }
int patternLength(int pattern) { return kPatternLengths[static_cast<size_t>(patternIndex(pattern))]; }

int startOffset(int pattern, int startFrom) {
    const std::array<int, 4>& sources = patternSources(pattern);
    for (int j = 0; j < patternLength(pattern); ++j)
        if (sources[static_cast<size_t>(j)] == startFrom) return j;
    return 0;
}

// "Speed" 100 moves the line a quarter of its length per second, whatever the tile count.
double slideSpeed(const TileSettings& s) { return s.speed / 100.0 * 0.25 * tileCount(s.tiles); }

void advanceMotion(MotionState& state, const TileSettings& s, double frameDelta) {
    if (!std::isfinite(frameDelta) || frameDelta < 0.0) frameDelta = 0.0;
    const double speed = slideSpeed(s);
    if (s.reset) {
        state.popPhase = 0.0;
        state.slideOffset = 0.0;
    }
    state.slideOffset = wrapPositive(state.slideOffset + speed * frameDelta, kSlideWrap);
    state.spinAngle = wrapSigned(state.spinAngle + s.spin * frameDelta * kPi / 180.0, kTau);
    state.popPhase = wrapPositive(state.popPhase + s.popSpeed * frameDelta, 2.0);
}

double moveOffset(const MotionState& state, const TileSettings& s) {
    const bool backwards = s.direction == kLeft || s.direction == kUp;
    const double signedOffset = backwards ? -state.slideOffset : state.slideOffset;
    // Shifting the endless line by whole wraps shows the same picture; keep the float small.
    return wrapSigned(s.phase * tileCount(s.tiles) + signedOffset, kSlideWrap);
}

double popProgress(const MotionState& state, int popFrom) {
    const double phase = state.popPhase;
    switch (popFrom) {
        case kBounce:
            return phase < 1.0 ? phase : 2.0 - phase;
        case kEndToStart:
            return 1.0 - std::fmod(phase, 1.0);
        default:
            return std::fmod(phase, 1.0);
    }
}

double popPosition(const MotionState& state, const TileSettings& s) {
    // From one slot before the line start to one slot past its end.
    return (tileCount(s.tiles) + 2) * popProgress(state, s.popFrom) - 1.0;
}

}  // namespace tmz
