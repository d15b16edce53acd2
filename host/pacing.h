// Frame pacing. A module runs on its own monotonic clock, so the frames of a loop are drawn when
// the wall clock reaches their times: draw d is due at origin + d / drawRate, never "a frame's
// time after the last one", so that a slow frame does not push all later ones back and the
// module's clock covers exactly the loop's length. Pure: the caller reads the clock and sleeps.
#pragma once

#include <cstdint>
#include <string>

namespace tmzhost {

// Modules may cap a long gap between two frames, so that a stall does not make the motion jump
// (Logotrain at 0.1 s): a longer gap loses the module the rest. Hence a real host's habit of
// drawing many times a second: below this rate the host draws in between and keeps every n-th,
// so that a stall of up to 0.08 s costs the module nothing.
constexpr double kModuleLongestGap = 0.1;
constexpr double kMinDrawRate = 60.0;
// A frame whose module clock is further than this from the frame's time counts as late.
constexpr double kLateSlackSeconds = 0.002;

class Schedule {
public:
    // `frames` kept frames at `fps`, after `warmupSeconds` of draws that are not kept (at least
    // one when there is more than one frame).
    Schedule(double fps, uint32_t frames, double warmupSeconds = 0.0);

    uint32_t drawsPerFrame() const { return perFrame_; }
    // The first kept draw at or after `draw`.
    uint32_t nextKeptDraw(uint32_t draw) const;
    uint32_t warmupDraws() const { return warmup_; }
    uint32_t draws() const;
    double drawRate() const { return fps_ * perFrame_; }
    // Seconds after the first draw at which draw `draw` is due.
    double due(uint32_t draw) const { return draw / drawRate(); }
    // The kept frame that draw `draw` makes, or -1 for a warm-up draw or one in between.
    int64_t keptFrame(uint32_t draw) const;

private:
    double fps_;
    uint32_t frames_;
    uint32_t perFrame_;
    uint32_t warmup_;
};

// Follows a run against its schedule: when each draw is due on the caller's clock, and which
// kept frames the module drew off their time, by starting late or by a gap it cut short since
// the first frame. The first kept frame sets the loop's clock: a warm-up that ran slow (images
// loading) delays it instead of making every frame late.
class Pacer {
public:
    explicit Pacer(const Schedule& schedule, double slackSeconds = kLateSlackSeconds,
                   double longestGap = kModuleLongestGap)
        : schedule_(schedule), slack_(slackSeconds), longestGap_(longestGap) {}

    // Caller's clock reading at which `draw` should start.
    double due(uint32_t draw) const { return origin_ + schedule_.due(draw); }
    // Whether to make `draw` at `now`. Kept frames always; one in between when the gap to the
    // next kept frame would be more than the module takes, or else when it would end, at the
    // cost of the recent draws, before the next kept frame is due: it then delays none, and
    // draws that cost more than their interval do not pile up.
    bool shouldDraw(uint32_t draw, double now) const;
    // The draw that started last has ended at `now` (its work done, not only queued).
    void finished(double now);
    // The draw really started at `now` (just before the module is called).
    void started(uint32_t draw, double now);

    uint32_t framesLate() const { return late_; }
    uint32_t framesCounted() const { return counted_; }
    double worstLateSeconds() const { return worst_; }
    // "warning: 3 of 120 frames started late (worst 41.2 ms): <consequence>", or empty.
    std::string warning(const std::string& consequence) const;

private:
    const Schedule& schedule_;
    double slack_;
    double longestGap_;
    double origin_ = 0.0;
    bool anchored_ = false;
    double previous_ = 0.0;  // when the last draw started
    double lastStart_ = 0.0;
    double costs_[8] = {};   // the recent draws' durations, round robin
    uint32_t costCount_ = 0;
    double lost_ = 0.0;      // what the module's clock skipped since the first frame
    uint32_t late_ = 0;
    uint32_t counted_ = 0;
    double worst_ = 0.0;
};

}  // namespace tmzhost
