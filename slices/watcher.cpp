/*
 * Runs the setup scan behind SliceWatcher. tick, called from any render thread, posts at most one
 * scan a second to the worker. scan lists the setup files and returns early when every path, time
 * and size matches the last listing. Otherwise it reads the changed files, resolves them, and
 * swaps the results in under the mutex, where select and published read them. busy, lastScan and
 * the two scan counters are atomics shared between the ticking threads and the worker.
 */
#include "slices/watcher.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "ffgl/host_folders.h"
#include "platform/platform.h"
#include "worker/worker.h"

namespace tmz {

namespace {

// `subPath` has '/' between its parts; each is joined the platform's way.
std::string joinSubPath(std::string folder, const std::string& subPath) {
    // Each part is joined in turn: "a/b" under folder F gives F joined with a, then with b.
    for (const std::string& part : split(subPath, '/')) folder = joinPath(folder, part);
    return folder;
}

// Clears `busy` however the scan ends, so a failed scan does not stop all later ones.
struct BusyGuard {
    std::atomic<bool>& busy;
    ~BusyGuard() { busy.store(false); }
};

}  // namespace

std::vector<std::string> documentsFolders() {
    // A stand-in Documents folder, set by our headless host to preview a user's setup files.
    const std::string chosen = getEnv(ffgl::kDocumentsVariable);
    if (!chosen.empty()) return {chosen};
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (folder.empty()) return;
        // Folders are compared lower-cased, so paths differing only in case are listed once, under
        // the first spelling found.
        const std::string key = toLower(folder);
        for (const std::string& earlier : folders) {
            if (toLower(earlier) == key) return;
        }
        folders.push_back(folder);
    };
    // The search order is the known Documents folder, the OneDrive Documents folder, then
    // home/Documents; add skips empty answers.
    add(knownFolder(KnownFolderId::Documents));
    const std::string oneDrive = getEnv("OneDrive");
    if (!oneDrive.empty()) add(joinPath(oneDrive, "Documents"));
    add(joinPath(homeFolder(), "Documents"));
    return folders;
}

SliceWatcher& SliceWatcher::instance() {
    // Never destroyed: a queued scan job refers to it by plain pointer.
    static SliceWatcher* const watcher = new SliceWatcher();
    return *watcher;
}

void SliceWatcher::tick() { tick(nowSeconds()); }

bool SliceWatcher::tick(double now) {
    // A relaxed load is enough here: the time only throttles, and busy decides which tick posts.
    if (now - lastScan.load(std::memory_order_relaxed) < 1.0) return false;
    // Only the tick that flips busy from false posts. busy stays set until the job's guard clears
    // it.
    if (busy.exchange(true)) return false;
    // Stamped only after winning busy, so a losing tick does not push the next scan back.
    lastScan.store(now, std::memory_order_relaxed);
    try {
        Worker::instance().post([this] {
            BusyGuard guard{busy};
            scan();
        });
    } catch (...) {
        busy.store(false);  // nothing was queued: a later tick tries again
        return false;
    }
    return true;
}

uint64_t SliceWatcher::askScan() {
    lastScan.store(-1e9, std::memory_order_relaxed);
    // The next scan to begin takes number scansBegun + 1, which scannedSince compares with
    // scansEnded. A scan already running when asked has a smaller number and does not satisfy the
    // ticket.
    return scansBegun.load() + 1;
}

SetupListing listSetupFiles(const std::vector<std::string>& documentsFolders) {
    SetupListing listing;
    for (const std::string& documents : documentsFolders) {
        for (const char* host : ffgl::kHostAppFolders) {
            const std::string hostFolder = joinPath(documents, host);
            HostFiles files;
            FileStamp live;
            live.path = joinSubPath(hostFolder, ffgl::kLiveSetupFile);
            if (fileInfo(live.path, live.modified, live.size)) {
                // files.live is set only when the live file exists; otherwise it stays kNone.
                files.live = listing.files.size();
                listing.files.push_back(std::move(live));
            }
            const std::string presets = joinSubPath(hostFolder, ffgl::kSetupPresetsFolder);
            // Every host folder gets an entry, with an empty preset range when the folder is
            // missing or holds no .xml files.
            files.presetBegin = listing.files.size();
            for (const DirEntry& entry : listDirectory(presets)) {
                if (entry.isDirectory || !endsWithXml(entry.name)) continue;
                listing.files.push_back({joinPath(presets, entry.name), entry.modified, entry.size});
                // endsWithXml guarantees more than 4 characters, so the name keeps at least one.
                // names[k] pairs with files[presetBegin + k].
                files.names.push_back(toLower(entry.name.substr(0, entry.name.size() - 4)));
            }
            files.presetEnd = listing.files.size();
            listing.hosts.push_back(std::move(files));
        }
    }
    return listing;
}

void SliceWatcher::scan() {
    struct Ended {
        std::atomic<uint64_t>& ended;
        uint64_t number;
        ~Ended() { ended.store(number); }
    } ended{scansEnded, ++scansBegun};
    SetupListing listing = listSetupFiles(documentsFolders());
    // FileStamp equality compares path, time and size, in listing order. stamps is touched only by
    // scans, which run one at a time.
    if (listing.files == stamps) return;
    // Reading runs outside the lock, so select and published are not held up by file reads.
    ResolvedSetups resolved = resolveSetups(listing, readSetups(listing));
    std::lock_guard<std::mutex> lock(mutex);
    sets = std::move(resolved.sets);
    liveTargets = std::move(resolved.liveTargets);
    stamps = std::move(listing.files);
}

SliceSetList SliceWatcher::readSetups(const SetupListing& listing) {
    std::unordered_map<std::string, std::shared_ptr<const SliceSet>> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Published sets are snapshotted by path under the lock and then read without it.
        for (const auto& set : sets) previous.emplace(set->path, set);
    }
    SliceSetList parsed(listing.files.size());
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < listing.files.size(); ++i) {
        const FileStamp& stamp = listing.files[i];
        const auto reuse = previous.find(stamp.path);
        // Reuse goes by path and modification time. Only published sets, which all have slices,
        // can be reused, so files that held no slices are parsed again.
        if (reuse != previous.end() && reuse->second->modified == stamp.modified) {
            parsed[i] = reuse->second;
            continue;
        }
        // When readFile fails, parsed[i] stays null.
        if (!readFile(stamp.path, bytes, kSetupFileLimit)) continue;
        auto set = std::make_shared<SliceSet>();
        set->path = stamp.path;
        set->modified = stamp.modified;
        // The listing knows which files are live; a word in the path proves nothing.
        set->isLive = listing.isLive(i);
        set->name = setupName(stamp.path);
        // Read in place: a copy would hold the file twice.
        const bool parsedOk =
            set->parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // clear keeps the buffer's capacity for the next file.
        bytes.clear();
        // A failed parse leaves null, which resolveSetups skips.
        if (parsedOk) parsed[i] = std::move(set);
    }
    return parsed;
}

std::shared_ptr<const SliceSet> SliceWatcher::select(const std::string& setupText) {
    std::lock_guard<std::mutex> lock(mutex);
    if (sets.empty()) return nullptr;
    const std::string key = trim(toLower(setupText));
    // Empty text or "auto" picks the newest set.
    if (key.empty() || key == "auto") return sets.front();
    if (key == "live" && !liveTargets.empty()) {
        // Live setups and the presets that live files point at, by when each host last wrote
        // them; equal times keep the published order.
        std::shared_ptr<const SliceSet> best;
        int64_t bestTime = 0;
        for (const auto& set : sets) {
            bool candidate = set->isLive;
            int64_t time = set->modified;
            for (const LiveTarget& target : liveTargets) {
                if (target.path != set->path) continue;
                candidate = true;
                time = std::max(time, target.modified);
            }
            // The first candidate is always taken through !best. Strict > keeps the earliest in
            // newest-first order when times are equal.
            if (candidate && (!best || time > bestTime)) {
                best = set;
                bestTime = time;
            }
        }
        if (best) return best;
    }
    // Otherwise "live" takes the first, and so the newest, set flagged live. Any key also matches
    // a set's name regardless of case.
    const bool live = key == "live";
    for (const auto& set : sets) {
        if (live && set->isLive) return set;
        if (toLower(set->name) == key) return set;
    }
    // An unknown name falls back to the newest set, so the result is never null once something is
    // published.
    return sets.front();
}

SliceSetList SliceWatcher::published() {
    std::lock_guard<std::mutex> lock(mutex);
    // Returns a copy of the shared pointers, so callers keep their sets alive after the next swap.
    return sets;
}

}  // namespace tmz
