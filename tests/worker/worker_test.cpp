/*
 * Tests of the shared worker lane: concurrent first use yields one instance and one thread, jobs
 * run in posting order on that thread, throwing jobs are dropped without stopping it, a job posted
 * while another runs waits for it, and a queued job keeps what it captured alive past its poster.
 * Because the lane never stops and every test shares it, each test ends by posting its own last
 * job that sets a promise, and waits only for that promise.
 */
#include "worker/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The worker never stops and other tests share it: every test waits for its own jobs only.
constexpr auto kPatience = std::chrono::seconds(20);

// Bounded wait: a stuck or dead lane makes the test fail after kPatience instead of hanging the
// suite.
bool ready(std::future<void>& future) {
    return future.wait_for(kPatience) == std::future_status::ready;
}

// Kept first: when the whole suite runs in one process this is the worker's first use.
TEST(Worker, ConcurrentFirstUseMakesOneWorkerAndOneThread) {
    constexpr int kCallers = 8;
    // A countdown barrier: each caller decrements and spins until all 8 have arrived, so their
    // calls to instance() overlap as closely as possible.
    std::atomic<int> waiting{kCallers};
    std::vector<tmz::Worker*> seen(kCallers, nullptr);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            seen[i] = &tmz::Worker::instance();
        });
    }
    for (auto& caller : callers) caller.join();
    for (tmz::Worker* worker : seen) EXPECT_EQ(worker, seen[0]);

    // Every job runs on one and the same thread, which is none of the posters.
    std::vector<std::thread::id> ran(kCallers);
    std::vector<std::promise<void>> done(kCallers);
    std::vector<std::thread> posters;
    for (int i = 0; i < kCallers; ++i) {
        // Posts come from 8 threads in no fixed order, so only the thread each job ran on is
        // compared, not their order.
        posters.emplace_back([&, i] {
            tmz::Worker::instance().post([&, i] {
                ran[i] = std::this_thread::get_id();
                done[i].set_value();
            });
        });
    }
    for (auto& poster : posters) poster.join();
    for (int i = 0; i < kCallers; ++i) {
        std::future<void> finished = done[i].get_future();
        ASSERT_TRUE(ready(finished));
        EXPECT_EQ(ran[i], ran[0]);
    }
    // The jobs ran on the lane's own thread, not on the test thread.
    EXPECT_NE(ran[0], std::this_thread::get_id());
}

TEST(Worker, RunsJobsInPostingOrderOnOneThread) {
    constexpr int kJobs = 2000;
    // The jobs reach the vectors through shared_ptr copies; only the worker writes them, and the
    // test reads them after the final job's promise is ready.
    auto order = std::make_shared<std::vector<int>>();
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    std::promise<void> done;
    tmz::Worker& worker = tmz::Worker::instance();
    for (int i = 0; i < kJobs; ++i) {
        worker.post([order, threads, i] {
            order->push_back(i);
            threads->push_back(std::this_thread::get_id());
        });
    }
    // Posted after all 2000 jobs, so with FIFO order its promise is set only once every earlier
    // job has run.
    worker.post([&done] { done.set_value(); });
    std::future<void> finished = done.get_future();
    ASSERT_TRUE(ready(finished));

    ASSERT_EQ(order->size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ((*order)[i], i);
    for (const auto& id : *threads) ASSERT_EQ(id, threads->front());
}

TEST(Worker, ThrowingJobDoesNotStopTheLane) {
    std::promise<void> done;
    tmz::Worker& worker = tmz::Worker::instance();
    // Two exceptions of different types; both are caught by the lane's catch-all, and the third
    // job still runs.
    worker.post([] { throw std::runtime_error("broken file"); });
    worker.post([] { throw 42; });
    worker.post([&done] { done.set_value(); });
    std::future<void> finished = done.get_future();
    EXPECT_TRUE(ready(finished));
}

TEST(Worker, JobPostedWhileOneRunsFollowsIt) {
    std::promise<void> started;
    std::promise<void> release;
    std::promise<void> done;
    // Shared so the job can hold its own copy; the first job blocks on it until release is set.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};

    tmz::Worker& worker = tmz::Worker::instance();
    worker.post([&started, gate, &firstEnded] {
        started.set_value();
        gate.wait();
        firstEnded = true;
    });
    std::future<void> running = started.get_future();
    // Waiting for started guarantees the second post happens while the first job is still blocked
    // on the gate.
    ASSERT_TRUE(ready(running));

    worker.post([&] {
        secondSawFirstEnded = firstEnded.load();
        done.set_value();
    });
    release.set_value();
    std::future<void> finished = done.get_future();
    ASSERT_TRUE(ready(finished));
    EXPECT_TRUE(secondSawFirstEnded);
}

// Stands for an image slot's shared record: the job co-owns it and releases it when destroyed.
struct SharedResult {
    explicit SharedResult(std::promise<void>& released) : released(released) {}
    ~SharedResult() { released.set_value(); }
    int value = 0;
    std::promise<void>& released;
};

struct Poster {
    // The poster holds one owner and each posted job captures a second, so the result can outlive
    // the poster.
    explicit Poster(std::promise<void>& released) : shared(std::make_shared<SharedResult>(released)) {}
    void load(std::shared_future<void> gate, std::promise<void>& ran) {
        tmz::Worker::instance().post([result = shared, gate, &ran] {
            gate.wait();
            result->value = 42;
            ran.set_value();
        });
    }
    std::shared_ptr<SharedResult> shared;
};

TEST(Worker, JobOutlivesItsPoster) {
    std::promise<void> released;
    std::promise<void> ran;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();

    auto poster = std::make_unique<Poster>(released);
    std::weak_ptr<SharedResult> watch = poster->shared;
    poster->load(gate, ran);
    // From here the job's captured copy is the only owner, which is why the weak pointer must not
    // have expired.
    poster.reset();  // the instance dies while its job is queued or running
    EXPECT_FALSE(watch.expired());

    release.set_value();
    std::future<void> finished = ran.get_future();
    ASSERT_TRUE(ready(finished));
    // The job is destroyed after it ran, dropping the last owner of the result.
    std::future<void> freed = released.get_future();
    ASSERT_TRUE(ready(freed));
    EXPECT_TRUE(watch.expired());
}

}  // namespace
