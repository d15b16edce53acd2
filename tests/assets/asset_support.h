// Worker and log helpers for the slot tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/log.h"
#include "worker/worker.h"

namespace tmztest {

// Holds the worker's lane until opened, so that later posts stay queued.
class LaneGate {
public:
    LaneGate() : opened_(open_.get_future().share()) {
        auto opened = opened_;
        tmz::Worker::instance().post([opened] { opened.wait(); });
    }
    ~LaneGate() { open(); }
    void open() {
        if (!isOpen_) open_.set_value();
        isOpen_ = true;
    }

private:
    std::promise<void> open_;
    std::shared_future<void> opened_;
    bool isOpen_ = false;
};

// Returns once every job posted before the call has run.
inline bool drainWorker() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    tmz::Worker::instance().post([done] { done->set_value(); });
    return finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// Captures host log lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        tmz::setHostLogFunction(&LogCapture::record);
    }
    ~LogCapture() { tmz::setHostLogFunction(nullptr); }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static void record(const char* line) {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(line);
    }
};

}  // namespace tmztest
