#include "plugin/loop_period.h"

#include <algorithm>
#include <cmath>

namespace tmz {

namespace {

void addMotion(std::vector<Period>& out, ParamId param, double seconds, double nudge) {
    if (std::isfinite(seconds) && seconds > 0.0) out.push_back({paramName(param), param, -1, seconds, nudge});
}

// Floats either side of a nudge's ideal value that are tried: the motion's grid is finer than a
// float's step only on short loops, so one of the nearest few closes or none does.
constexpr int kNudgeFloats = 4;

// Moves `period`'s setting in `moving` so that its motion closes after `frames`, within the
// nudge's reach; false when no float near the ideal value does.
bool nudgeSetting(Moving& moving, const Period& period, double fps, uint32_t frames, std::vector<Nudge>& nudges) {
    const ParamRow& row = paramRow(period.param);
    double TileSettings::*field = row.field.number;
    const double from = moving.settings.*field;
    const double seconds = frames / fps;
    const double turns = std::round(seconds / period.seconds);
    if (field == nullptr || turns < 1.0) return false;
    // A period lasts inversely to its setting: this value fits `turns` of it in the loop.
    const float ideal = static_cast<float>(from * turns * period.seconds / seconds);
    float down = ideal;
    float up = std::nextafter(ideal, HUGE_VALF);
    for (int i = 0; i < 2 * kNudgeFloats; ++i) {
        float& next = i % 2 == 0 ? down : up;
        const float value = next;
        next = std::nextafter(next, i % 2 == 0 ? -HUGE_VALF : HUGE_VALF);
        if (value == from || value * from <= 0.0 || value < row.minValue || value > row.maxValue) continue;
        if (std::fabs(value - from) / std::fabs(from) * seconds > period.nudge) continue;
        Moving tried = moving;
        tried.settings.*field = value;
        const std::vector<Period> periods = loopPeriods(tried, {});
        const auto same = std::find_if(periods.begin(), periods.end(),
                                       [&](const Period& p) { return p.param == period.param; });
        if (same == periods.end() || !FrameCheck(tried, fps).closes(*same, frames)) continue;
        moving = tried;
        nudges.push_back({period.param, from, value});
        return true;
    }
    return false;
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

std::vector<Period> loopPeriods(const Moving& moving, OutputSize size) {
    const TileSettings& s = moving.settings;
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
    addMotion(out, kSpeed, slidePeriod(s, moving.videoInput) / slide, kNudgePixels / (slide * slotPixels));
    if (s.pop) {
        const double sweeps = std::fabs(s.popSpeed);
        // The magnifier crosses tiles + 2 slots a sweep and moves a tile's edge by up to its scale.
        addMotion(out, kPopSpeed, (s.popFrom == kBounce ? 2.0 : 1.0) / sweeps,
                  kNudgePixels / (sweeps * (tiles + 2) * slotPixels * magnified));
    }
    const double turns = std::fabs(s.spin) / 360.0;
    addMotion(out, kSpin, 1.0 / turns, kNudgePixels / (turns * 2.0 * kPi * std::max(radius, 1.0)));
    const std::array<bool, 4> shown = sourcesShown(s, moving.videoInput);
    for (size_t i = 0; i < 4; ++i) {
        const double t = moving.animationSeconds[i];
        const int letter = static_cast<int>(i);
        if (shown[i] && std::isfinite(t) && t > 0.0) out.push_back({paramName(kImage, letter), kImage, letter, t, 0.0});
    }
    return out;
}

FrameCheck::FrameCheck(const Moving& moving, double fps) : moving_(moving), fps_(fps) {
    // "Reset" is an event: the module takes it once, at frame 0, where it changes nothing.
    moving_.settings.reset = false;
    advanceMotion(zero_, moving_.settings, 0.0, moving_.videoInput);
}

// As the module has it at frame k: its timeline follows the host's time k / fps from 0, and with
// settings that stay as they are the motion is a function of that time alone.
MotionState FrameCheck::at(uint32_t frame) const {
    MotionState state = zero_;
    advanceMotion(state, moving_.settings, frame / fps_, moving_.videoInput);
    return state;
}

bool FrameCheck::same(const Period& period, const MotionState& state, uint32_t frame) const {
    const TileSettings& s = moving_.settings;
    switch (period.param) {
        case kSpeed:
            return state.slideOffset == zero_.slideOffset;
        case kPopSpeed:
            return popProgress(state, s.popFrom) == popProgress(zero_, s.popFrom);
        case kSpin:
            return state.spinAngle == zero_.spinAngle;
        default: {
            // The animation's clock counts whole milliseconds from frame 0: a loop ends on whole passes.
            const double pass = std::round(moving_.animationSeconds[static_cast<size_t>(period.letter)] * 1000.0);
            const double ms = frame / fps_ * 1000.0;
            const double passes = std::round(ms / pass);
            return passes >= 1.0 && std::fabs(ms - passes * pass) < 1e-6;
        }
    }
}

// Only a frame within a hair of a whole number of periods can be back on frame 0's grid value
// (the grid is 2^-20 of a slot, sweep or turn): the rest are passed over before the module's maths.
bool FrameCheck::near(const Period& period, uint32_t frame) const {
    const double turns = frame / fps_ / period.seconds;
    return std::fabs(turns - std::round(turns)) < 1e-4;
}

bool FrameCheck::closes(const Period& period, uint32_t frame) const {
    return near(period, frame) && same(period, at(frame), frame);
}

bool FrameCheck::closes(const std::vector<Period>& periods, uint32_t frame) const {
    for (const Period& p : periods)
        if (!near(p, frame)) return false;
    const MotionState state = at(frame);
    for (const Period& p : periods)
        if (!same(p, state, frame)) return false;
    return true;
}

uint32_t longestLoopFrames(double fps, double longestSeconds) {
    if (!(fps > 0.0) || !std::isfinite(fps) || !(longestSeconds > 0.0)) return 0;
    return static_cast<uint32_t>(std::min(std::floor(longestSeconds * fps + 1e-9), 4e9));
}

LoopLength shortestLoop(const Moving& moving, const std::vector<Period>& periods, double fps, double longestSeconds) {
    if (!(fps > 0.0) || !std::isfinite(fps)) return {};
    if (periods.empty()) return {1, 1.0 / fps};
    const FrameCheck check(moving, fps);
    const uint32_t last = longestLoopFrames(fps, longestSeconds);
    for (uint32_t n = 1; n <= last; ++n)
        if (check.closes(periods, n)) return {n, n / fps};
    return {};
}

NudgedLoop shortestNudgedLoop(const Moving& moving, const std::vector<Period>& periods, double fps,
                              double longestSeconds) {
    NudgedLoop out;
    out.moving = moving;
    if (periods.empty() || !(fps > 0.0) || !std::isfinite(fps)) return out;
    const FrameCheck check(moving, fps);
    const uint32_t last = longestLoopFrames(fps, longestSeconds);
    for (uint32_t n = 1; n <= last; ++n) {
        const double seconds = n / fps;
        // Every period within a nudge of a whole number of it, and animations met as they are.
        bool near = true;
        for (size_t i = 0; i < periods.size() && near; ++i) {
            const Period& p = periods[i];
            const double turns = std::round(seconds / p.seconds);
            near = check.closes(p, n) ||
                   (p.param != kImage && turns >= 1.0 && std::fabs(seconds - turns * p.seconds) <= p.nudge);
        }
        if (!near) continue;
        Moving nudged = moving;
        std::vector<Nudge> nudges;
        bool closed = true;
        for (size_t i = 0; i < periods.size() && closed; ++i)
            closed = check.closes(periods[i], n) || nudgeSetting(nudged, periods[i], fps, n, nudges);
        if (closed) return {{n, seconds}, nudges, nudged};
    }
    return out;
}

}  // namespace tmz
