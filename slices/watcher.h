// Finds the host's advanced output files in the user's Documents folders, re-reads new or
// changed ones on the worker at most once a second, and publishes the parsed setups newest
// first. One per module, shared by every instance, never destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "slices/live_setups.h"

namespace tmz {

constexpr uint64_t kSetupFileLimit = 0x4000000;  // 64 MiB

class SliceWatcher {
public:
    static SliceWatcher& instance();

    // Render thread, every frame: posts a scan when a second has passed and none is pending.
    void tick();
    // The same with the clock reading given; true when a scan was posted.
    bool tick(double now);

    // The scan itself: worker only (or a test with no scan pending). Lists the files, reads
    // the new or changed ones, resolves and publishes.
    void scan();

    // The set a "Setup" text chooses; empty when nothing is published.
    std::shared_ptr<const SliceSet> select(const std::string& setupText);

    // A copy of the published list, newest first.
    SliceSetList published();
    bool isBusy() const { return busy.load(); }

    // For a host waiting on the setups: askScan() has the next tick scan at once and gives a
    // ticket that scannedSince() accepts once a scan begun after the ask has ended.
    uint64_t askScan();
    bool scannedSince(uint64_t ticket) const { return scansEnded.load() >= ticket; }

private:
    SliceWatcher() = default;

    // Reads what `listing` holds, reusing a published set whose file has not changed; null
    // for a file that cannot be read or parsed.
    SliceSetList readSetups(const SetupListing& listing);

    std::mutex mutex;
    SliceSetList sets;
    std::vector<LiveTarget> liveTargets;  // guarded by `mutex` like `sets`
    std::atomic<bool> busy{false};
    std::atomic<double> lastScan{-1e9};  // ticks may come from several render threads
    std::atomic<uint64_t> scansBegun{0};  // scans run one at a time, so they end in this order
    std::atomic<uint64_t> scansEnded{0};
    std::vector<FileStamp> stamps;  // scan job only
};

// The candidate Documents folders in order, duplicates (ignoring ASCII case) dropped; only the
// one that ffgl::kDocumentsVariable names when it is set and not empty.
std::vector<std::string> documentsFolders();

// The host application's setup files in `documentsFolders`, each folder in turn (platform).
SetupListing listSetupFiles(const std::vector<std::string>& documentsFolders);

}  // namespace tmz
