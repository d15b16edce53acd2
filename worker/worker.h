// The module's one background lane: image loads and slice scans run here, one at a time, in
// posting order. The render thread only posts and never waits.
#pragma once

#include <functional>

namespace tmz {

class Worker {
public:
    using Job = std::function<void()>;
    struct Lane;

    // Created on first use (thread-safe), never destroyed.
    static Worker& instance();

    // Queues the job at the back and wakes the lane; returns at once.
    void post(Job job);

private:
    Worker();
    struct Impl;
    Impl* impl;
};

}  // namespace tmz
