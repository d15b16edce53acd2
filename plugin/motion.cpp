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

double onGrid(double value, double period) {
    const double snapped = std::round(value * kMotionGrid) / kMotionGrid;
    return std::fabs(snapped) >= period ? 0.0 : snapped;
}

double finiteOr0(double value) { return std::isfinite(value) ? value : 0.0; }

// From `time` on, the track moves at `rate` and wraps at `period`; the value there is kept.
void steer(Track& track, double time, double rate, double period) {
    if (rate == track.rate && period == track.period && time >= track.since) return;
    track.from = std::fmod(track.at(time), period);
    if (!std::isfinite(track.from)) track.from = 0.0;
    track.since = time;
    track.rate = rate;
    track.period = period;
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

int slidePeriod(const TileSettings& s, bool videoInput) {
    const auto fromVideo = [&](int i) {
        return videoInput && (s.useVideo == kVideoAllTiles || s.useVideo == i + 1);
    };
    const auto alike = [&](int a, int b) {
        if (a == b) return true;
        const SourceSettings& x = s.sources[static_cast<size_t>(a)];
        const SourceSettings& y = s.sources[static_cast<size_t>(b)];
        return fromVideo(a) && fromVideo(b) && x.size == y.size && x.rotate == y.rotate && x.shiftX == y.shiftX &&
               x.shiftY == y.shiftY;
    };
    const std::array<int, 4>& sources = patternSources(s.pattern);
    const int length = patternLength(s.pattern);
    for (int period = 1; period < length; ++period) {
        if (length % period != 0) continue;
        bool repeats = true;
        for (int j = 0; j < length && repeats; ++j)
            repeats = alike(sources[static_cast<size_t>(j)], sources[static_cast<size_t>((j + period) % length)]);
        if (repeats) return period;
    }
    return length;
}

void advanceMotion(MotionState& state, const TileSettings& s, double time, bool videoInput) {
    if (!std::isfinite(time)) time = state.time;
    if (time < state.time) {  // a timeline that went back: carry on from where the motion stands
        for (Track* track : {&state.slide, &state.pop, &state.spin}) {
            track->from = track->at(state.time);
            track->since = time;
        }
        state.time = time;
    }
    const double period = slidePeriod(s, videoInput);
    const double speed = finiteOr0(slideSpeed(s));
    const double sweeps = finiteOr0(s.popSpeed);
    if (s.reset) {  // counts from the previous frame, as if the offset had been 0 there
        state.slide = {state.time, 0.0, speed, period};
        state.pop = {state.time, 0.0, sweeps, 2.0};
    }
    // A new rate counts from the previous frame on, as the frame's seconds pass at it.
    steer(state.slide, state.time, speed, period);
    steer(state.pop, state.time, sweeps, 2.0);
    steer(state.spin, state.time, finiteOr0(s.spin / 360.0), 1.0);
    state.slideOffset = onGrid(wrapPositive(state.slide.at(time), period), period);
    state.popPhase = onGrid(wrapPositive(state.pop.at(time), 2.0), 2.0);
    state.spinAngle = onGrid(wrapSigned(state.spin.at(time), 1.0), 1.0) * kTau;
    state.time = time;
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
