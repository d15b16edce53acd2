#include "host/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tmzhost {

Schedule::Schedule(double fps, uint32_t frames, double warmupSeconds)
    : fps_(fps), frames_(frames),
      perFrame_(static_cast<uint32_t>(std::max(1.0, std::ceil(kMinDrawRate / fps - 1e-9)))),
      warmup_(static_cast<uint32_t>(std::lround(std::max(0.0, warmupSeconds) * fps * perFrame_))) {
    // A module's first draw is slow (the driver compiles its shaders): it must not delay frame 1.
    if (frames > 1 && warmup_ == 0) warmup_ = 1;
}

uint32_t Schedule::draws() const {
    if (frames_ == 0) return warmup_;
    return warmup_ + (frames_ - 1) * perFrame_ + 1;  // nothing after the last kept frame
}

int64_t Schedule::keptFrame(uint32_t draw) const {
    if (draw < warmup_ || draw >= draws()) return -1;
    const uint32_t k = draw - warmup_;
    return k % perFrame_ == 0 ? static_cast<int64_t>(k / perFrame_) : -1;
}

uint32_t Schedule::nextKeptDraw(uint32_t draw) const {
    if (draw <= warmup_) return warmup_;
    return warmup_ + (draw - warmup_ + perFrame_ - 1) / perFrame_ * perFrame_;
}

bool Pacer::shouldDraw(uint32_t draw, double now) const {
    if (draw == 0 || schedule_.keptFrame(draw) >= 0) return true;
    const double next = due(schedule_.nextKeptDraw(draw));
    // A gap the module would cut short shifts every later frame; a draw that delays the next
    // frame shifts that one only.
    if (now < next && next - lastStart_ > longestGap_ - slack_) return true;
    double cost = 0.0;
    for (uint32_t i = 0; i < std::min<uint32_t>(costCount_, 8); ++i) cost = std::max(cost, costs_[i]);
    return now + cost <= next - slack_;
}

void Pacer::finished(double now) { costs_[costCount_++ % 8] = now - lastStart_; }

void Pacer::started(uint32_t draw, double now) {
    lastStart_ = now;
    if (draw == 0 && !anchored_) origin_ = now;
    const int64_t frame = schedule_.keptFrame(draw);
    if (!anchored_) {
        if (frame != 0) return;  // warming up
        if (now > due(draw)) origin_ += now - due(draw);  // the loop starts here
        anchored_ = true;
        previous_ = now;
        ++counted_;
        return;
    }
    lost_ += std::max(0.0, now - previous_ - longestGap_);
    previous_ = now;
    if (frame < 0) return;
    ++counted_;
    // Where the module's clock stands against the frame's time: late, less what it skipped.
    const double off = std::fabs(now - due(draw) - lost_);
    if (off > slack_) {
        ++late_;
        worst_ = std::max(worst_, off);
    }
}

std::string Pacer::warning(const std::string& consequence) const {
    if (late_ == 0) return std::string();
    char text[160];
    std::snprintf(text, sizeof text, "warning: %u of %u frames started late (worst %.1f ms): ", late_, counted_,
                  worst_ * 1000.0);
    return text + consequence;
}

}  // namespace tmzhost
