// The tick on the render thread and the scan on the worker. HOME is set before the first tick
// and left alone while a scan may run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "slices/watcher.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/temp_home.h"
#include "worker/worker.h"
#include "ffgl/host_folders.h"

namespace {

bool waitIdle(tmz::SliceWatcher& watcher) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (watcher.isBusy()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The one watcher of the process, idle and due to scan at the next tick, whatever test or
// repeat ran before: each test reads its own clock from there.
tmz::SliceWatcher& freshWatcher() {
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    EXPECT_TRUE(waitIdle(watcher));
    watcher.askScan();
    return watcher;
}

TEST(SliceWatcherTick, ScansAtMostOnceASecondAndNeverTwiceAtOnce) {
    tmztest::TempHome home;
    home.write(tmztest::TempHome::presetPath(ffgl::kHostAppFolders[0], "one.xml"),
               tmztest::setupXml({{"S", {tmztest::slice("a", tmztest::box(0, 0, 10, 10))}}}), 1000);
    tmz::SliceWatcher& watcher = freshWatcher();

    // The first tick scans at once.
    ASSERT_TRUE(watcher.tick(100.0));
    ASSERT_TRUE(waitIdle(watcher));
    ASSERT_EQ(watcher.published().size(), 1u);
    EXPECT_EQ(watcher.published()[0]->name, "one");

    EXPECT_FALSE(watcher.tick(100.5));
    EXPECT_FALSE(watcher.tick(100.999));
    EXPECT_TRUE(watcher.tick(101.0));
    ASSERT_TRUE(waitIdle(watcher));

    // A scan waiting behind other work blocks every later tick until it has run.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    tmz::Worker::instance().post([gate] { gate.wait(); });
    EXPECT_TRUE(watcher.tick(200.0));
    EXPECT_TRUE(watcher.isBusy());
    EXPECT_FALSE(watcher.tick(300.0));
    release.set_value();
    ASSERT_TRUE(waitIdle(watcher));
    // The refused tick did not count as a start.
    EXPECT_FALSE(watcher.tick(200.5));
    EXPECT_TRUE(watcher.tick(201.0));
    ASSERT_TRUE(waitIdle(watcher));
}

TEST(SliceWatcherTick, PublishedSetsOutliveTheirReplacement) {
    tmztest::TempHome home;
    const std::string file = tmztest::TempHome::presetPath(ffgl::kHostAppFolders[1], "kept.xml");
    home.write(file, tmztest::setupXml({{"S", {tmztest::slice("old", tmztest::box(0, 0, 10, 10))}}}),
               1000);
    tmz::SliceWatcher& watcher = freshWatcher();
    ASSERT_TRUE(watcher.tick(1000.0));
    ASSERT_TRUE(waitIdle(watcher));
    const auto held = watcher.select("kept");
    ASSERT_TRUE(held);

    home.write(file, tmztest::setupXml({{"S", {tmztest::slice("new", tmztest::box(0, 0, 10, 10))}}}),
               2000);
    // Render-thread reads while the worker replaces the list.
    ASSERT_TRUE(watcher.tick(1001.0));
    for (int i = 0; i < 1000 && watcher.isBusy(); ++i) {
        const auto current = watcher.select("kept");
        ASSERT_TRUE(current);
        EXPECT_FALSE(current->slices.empty());
    }
    ASSERT_TRUE(waitIdle(watcher));
    EXPECT_EQ(held->slices.at(0).name, "old");
    EXPECT_EQ(watcher.select("kept")->slices.at(0).name, "new");
}

TEST(SliceWatcherTick, RenderThreadsTickTogether) {
    // Instances on several render threads tick the one watcher: one scan at a time, no race.
    tmztest::TempHome home;
    tmz::SliceWatcher& watcher = freshWatcher();
    std::atomic<int> started{0};
    auto ticks = [&watcher, &started](double base) {
        for (int i = 0; i < 2000; ++i)
            if (watcher.tick(base + i * 0.01)) ++started;
    };
    std::thread a(ticks, 1e6);
    std::thread b(ticks, 1e6 + 0.005);
    a.join();
    b.join();
    EXPECT_GE(started.load(), 1);
    EXPECT_LE(started.load(), 21);  // at most one a second over 20 seconds of ticks
    ASSERT_TRUE(waitIdle(watcher));
}

}  // namespace
