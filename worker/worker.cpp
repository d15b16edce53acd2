// The module's background lane: one detached thread serving a FIFO of jobs.
#include "worker/worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace tmz {

struct Worker::Lane {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
};

struct Worker::Impl {
    Lane lane;
};

namespace {

[[noreturn]] void runLane(Worker::Lane& lane) {
    for (;;) {
        Worker::Job job;
        {
            std::unique_lock<std::mutex> lock(lane.mutex);
            lane.wake.wait(lock, [&lane] { return !lane.queue.empty(); });
            job = std::move(lane.queue.front());
            lane.queue.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A failing job is dropped; the lane goes on.
        }
        // Destroyed here, outside the lock, releasing what the job captured.
        job = nullptr;
    }
}

}  // namespace

Worker& Worker::instance() {
    // Never destroyed: the detached thread uses the lane until the process ends.
    static Worker* const worker = new Worker();
    return *worker;
}

Worker::Worker() : impl(new Impl) {
    // The thread runs this module's code, so the module must outlive any unload by the host.
    pinModule();
    Lane* lane = &impl->lane;
    std::thread([lane] { runLane(*lane); }).detach();
}

void Worker::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(impl->lane.mutex);
        impl->lane.queue.push_back(std::move(job));
    }
    impl->lane.wake.notify_one();
}

}  // namespace tmz
