// The soak rig's size and the windows in which it puts a slow frame down to a recent change.
#pragma once

namespace tmzsoak {

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr int kPerModule = 8;
constexpr int kSlots = 2 * kPerModule;
constexpr double kWindowMs = 1500.0;  // how long after a change a slow frame is put down to it
constexpr double kBusyCallMs = 50.0;  // a call this long, mostly on the CPU, after parameter changes
constexpr int kSteadyRounds = 6;  // the baseline: the same instances, nothing changing
// Changes the second thread may make per frame: the churn keeps pace with the frames, so a slow
// machine or a sanitizer build does the same work per round as a fast one, only later.
constexpr long kChangesPerFrame = 8;

}  // namespace tmzsoak
