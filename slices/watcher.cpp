#include "slices/watcher.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/platform.h"
#include "worker/worker.h"

namespace tmz {

namespace {

const char* const kHostFolders[] = {"Resolume Arena", "Resolume Avenue"};

bool endsWithXml(const std::string& name) {
    return name.size() > 4 && toLower(name.substr(name.size() - 4)) == ".xml";
}

std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files of one host folder among the candidates.
struct HostFiles {
    size_t live = SIZE_MAX;          // index of the live file's stamp
    size_t presetBegin = 0;          // range of preset stamps
    size_t presetEnd = 0;
    std::vector<std::string> names;  // preset names (file name minus ".xml"), lower case
};

// Clears `busy` however the scan ends, so a failed scan does not stop all later ones.
struct BusyGuard {
    std::atomic<bool>& busy;
    ~BusyGuard() { busy.store(false); }
};

}  // namespace

std::vector<std::string> documentsFolders() {
    // A stand-in Documents folder, set by our headless host to preview a user's setup files.
    const std::string chosen = getEnv(kDocumentsVariable);
    if (!chosen.empty()) return {chosen};
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (folder.empty()) return;
        const std::string key = toLower(folder);
        for (const std::string& earlier : folders) {
            if (toLower(earlier) == key) return;
        }
        folders.push_back(folder);
    };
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
    if (now - lastScan.load(std::memory_order_relaxed) < 1.0) return false;
    if (busy.exchange(true)) return false;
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
    return scansBegun.load() + 1;
}

void SliceWatcher::scan() {
    struct Ended {
        std::atomic<uint64_t>& ended;
        uint64_t number;
        ~Ended() { ended.store(number); }
    } ended{scansEnded, ++scansBegun};
    std::vector<FileStamp> found;
    std::vector<HostFiles> hosts;
    for (const std::string& documents : documentsFolders()) {
        for (const char* host : kHostFolders) {
            const std::string hostFolder = joinPath(documents, host);
            HostFiles files;
            FileStamp live;
            live.path = joinPath(joinPath(hostFolder, "Preferences"), "AdvancedOutput.xml");
            if (fileInfo(live.path, live.modified, live.size)) {
                files.live = found.size();
                found.push_back(std::move(live));
            }
            const std::string presets = joinPath(joinPath(hostFolder, "Presets"), "Advanced Output");
            files.presetBegin = found.size();
            for (const DirEntry& entry : listDirectory(presets)) {
                if (entry.isDirectory || !endsWithXml(entry.name)) continue;
                found.push_back({joinPath(presets, entry.name), entry.modified, entry.size});
                files.names.push_back(toLower(entry.name.substr(0, entry.name.size() - 4)));
            }
            files.presetEnd = found.size();
            hosts.push_back(std::move(files));
        }
    }
    if (found == stamps) return;
    std::vector<bool> isLiveStamp(found.size(), false);
    for (const HostFiles& files : hosts) {
        if (files.live != SIZE_MAX) isLiveStamp[files.live] = true;
    }

    std::unordered_map<std::string, std::shared_ptr<const SliceSet>> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& set : sets) previous.emplace(set->path, set);
    }

    SliceSetList kept;
    std::unordered_map<size_t, std::string> pointers;  // live stamp index -> named preset
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < found.size(); ++i) {
        const FileStamp& stamp = found[i];
        const auto reuse = previous.find(stamp.path);
        if (reuse != previous.end() && reuse->second->modified == stamp.modified) {
            kept.push_back(reuse->second);
            continue;
        }
        if (!readFile(stamp.path, bytes, kSetupFileLimit)) continue;
        auto set = std::make_shared<SliceSet>();
        set->path = stamp.path;
        set->modified = stamp.modified;
        // The scan knows which stamps are live files; a word in the path proves nothing.
        set->isLive = isLiveStamp[i];
        const std::string file = lastComponent(stamp.path);
        set->name = file.size() < 4 ? file : file.substr(0, file.size() - 4);
        // Read in place: a copy would hold the file twice.
        const bool parsed =
            set->parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        bytes.clear();
        if (!parsed) continue;
        if (!set->slices.empty()) {
            kept.push_back(std::move(set));
        } else if (set->isLive && !set->presetFile.empty()) {
            pointers.emplace(i, set->presetFile);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a->modified > b->modified;
    });

    // A live file that only names the active preset: "live" then means that preset of the
    // same host folder. The name may come as a name, a file name or a path.
    std::vector<LiveTarget> targets;
    for (const HostFiles& files : hosts) {
        const auto pointer = pointers.find(files.live);
        if (pointer == pointers.end()) continue;
        std::string wanted = lastComponent(pointer->second);
        if (endsWithXml(wanted)) wanted.resize(wanted.size() - 4);
        wanted = toLower(wanted);
        for (size_t k = 0; k < files.names.size(); ++k) {
            if (files.names[k] == wanted) {
                const FileStamp& preset = found[files.presetBegin + k];
                targets.push_back({preset.path, std::max(preset.modified, found[files.live].modified)});
                break;
            }
        }
    }

    std::lock_guard<std::mutex> lock(mutex);
    sets = std::move(kept);
    liveTargets = std::move(targets);
    stamps = std::move(found);
}

std::shared_ptr<const SliceSet> SliceWatcher::select(const std::string& setupText) {
    std::lock_guard<std::mutex> lock(mutex);
    if (sets.empty()) return nullptr;
    const std::string key = trim(toLower(setupText));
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
            if (candidate && (!best || time > bestTime)) {
                best = set;
                bestTime = time;
            }
        }
        if (best) return best;
    }
    const bool live = key == "live";
    for (const auto& set : sets) {
        if (live && set->isLive) return set;
        if (toLower(set->name) == key) return set;
    }
    return sets.front();
}

SliceSetList SliceWatcher::published() {
    std::lock_guard<std::mutex> lock(mutex);
    return sets;
}

}  // namespace tmz
