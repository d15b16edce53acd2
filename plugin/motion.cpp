#include "plugin/motion.h"

#include "plugin/picture_extent.h"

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

// Motion values sit on a grid of 2^-20 of a slot, a sweep or a turn: far below a pixel, yet the
// same instant reached through different roundings lands on the same value, and a value a hair
// short of a whole period is its start, so a loop of whole periods closes byte for byte.
constexpr double kMotionGrid = 1048576.0;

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

// A reach in whole slots or rows, never negative, never past the cap (NaN takes the cap).
float reachSteps(double extent, int cap) {
    if (std::isnan(extent)) return static_cast<float>(cap);
    const double steps = std::floor(extent + 0.5);
    return static_cast<float>(std::clamp(steps, 0.0, static_cast<double>(cap)));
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

Vec4 reach(const TileSettings& s) {
    double largest = 0.0;
    double shifted = 0.0;
    bool rotated = std::fabs(s.spin) > 1e-4;
    for (const SourceSettings& src : s.sources) {
        largest = std::max(largest, src.size);
        shifted = std::max(shifted, src.size * std::max(std::fabs(src.shiftX), std::fabs(src.shiftY)));
        rotated = rotated || std::fabs(src.rotate) > 1e-3;
    }
    const double base = s.scale / (s.gap + 1.0);  // tile size in slots
    const double stretch = std::max(s.scaleX, s.scaleY);
    const double turn = rotated ? 1.4143 : 1.0;  // a turned square's diagonal, a little above sqrt 2
    const double rowGap = std::max(s.rowGap, 0.2);

    const double tileReach = base * 0.5 * largest * stretch * turn + shifted * base + 0.02;
    Vec4 r{};
    r[0] = reachSteps(tileReach, kMaxTileReach);
    r[1] = reachSteps(tileReach / rowGap, kMaxRowReach);
    if (s.pop) {
        const double popReach = s.popScale * base * 0.5 * largest * stretch * turn + shifted * base + 0.02;
        r[2] = reachSteps(popReach, kMaxTileReach);
        r[3] = reachSteps(popReach / rowGap, kMaxRowReach);
    } else {
        r[2] = r[0];
        r[3] = r[1];
    }
    return r;
}

// Every uniform component in one place, with the name the shader unpacks it into and the
// parameter (or motion value) it carries.
TileUniforms tileUniforms(const MotionState& state, const TileSettings& s, const std::array<SlotInfo, 4>& slots,
                          const VideoInfo& video) {
    const auto f = [](double v) { return static_cast<float>(v); };
    const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    const PictureExtent videoExtent =
        video.present ? pictureExtent(video.width, video.height, video.hardwareWidth, video.hardwareHeight)
                      : PictureExtent{};
    const float videoAspect =
        video.height == 0 ? 1.0f : static_cast<float>(video.width) / static_cast<float>(video.height);
    TileUniforms u;

    for (size_t i = 0; i < 4; ++i) {
        const SourceSettings& src = s.sources[i];
        const bool fromVideo =
            video.present && (s.useVideo == kVideoAllTiles || s.useVideo == static_cast<int>(i) + 1);
        u.srcA[i][0] = f(src.size);    // size: "<L> Size"
        u.srcA[i][1] = f(src.rotate) * static_cast<float>(kPi) / 180.0f;  // rotation: "<L> Rotate"
        u.srcA[i][2] = f(src.shiftX);  // shift: "<L> Shift X"
        u.srcA[i][3] = f(src.shiftY);  //        "<L> Shift Y"
        u.srcB[i][0] = flag(slots[i].hasTexture);  // shown: "Image <L>" has a picture on screen
        u.srcB[i][1] = fromVideo ? videoAspect : slots[i].aspect;  // aspect
        u.srcB[i][2] = flag(fromVideo);  // fromVideo: "Use Video" as this source, or "All Tiles"
        u.srcB[i][3] = 0.0f;
    }

    const std::array<int, 4>& sources = patternSources(s.pattern);  // patternSource: "Pattern"
    for (size_t j = 0; j < 4; ++j) u.pat[j] = f(sources[j]);

    u.line[0] = f(tileCount(s.tiles));                   // tileCount: "Tiles"
    u.line[1] = f(s.gap);                                // gap: "Gap"
    u.line[2] = f(patternLength(s.pattern));             // patternLength: "Pattern"
    u.line[3] = f(startOffset(s.pattern, s.startFrom));  // startOffset: "Start From"

    u.scale[0] = f(s.scale);                             // scale: "Scale"
    u.scale[1] = f(s.scaleX);                            // stretch: "Scale X"
    u.scale[2] = f(s.scaleY);                            //          "Scale Y"
    u.scale[3] = flag(s.lockAspect);                     // lockAspect: "Lock Aspect"

    u.move[0] = f(std::clamp(s.direction, 0, 3));        // direction: "Direction"
    u.move[1] = f(moveOffset(state, s));                 // moveOffset: "Speed" (slideOffset) and "Phase"
    u.move[2] = f(s.linePos);                            // linePos: "Line Pos"
    u.move[3] = f(state.spinAngle);                      // spinAngle: "Spin"

    u.rows[0] = f(rowCount(s.rows));                     // rowCount: "Rows"
    u.rows[1] = f(s.rowGap);                             // rowGap: "Row Gap"
    u.rows[2] = flag(s.alternate);                       // alternate: "Alternate"
    u.rows[3] = flag(s.removeBlack);                     // removeBlack: "Remove Black"

    u.pop[0] = flag(s.pop);                              // popOn: "Pop"
    u.pop[1] = f(s.popScale);                            // popScale: "Pop Scale"
    u.pop[2] = f(popPosition(state, s));                 // popPosition: "Pop Speed", "Pop From"
    u.pop[3] = 0.0f;

    u.vid[0] = 1.0f;                                     // not read
    u.vid[1] = flag(s.straightAlpha);                    // straightAlpha: "Straight Alpha"
    // videoExtent: the input's picture inside its padded texture
    u.vid[2] = videoExtent.u;
    u.vid[3] = videoExtent.v;

    u.reach = reach(s);  // tileReach, rowReach, popTileReach, popRowReach
    u.fit = flag(s.fitDirection && s.eachSlice);  // fitDirection: "Fit Direction" with "Each Slice"
    return u;
}

}  // namespace tmz
