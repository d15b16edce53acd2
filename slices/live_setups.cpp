/*
 * Turns one scan's listing and the sets parsed from it into what the watcher publishes. It keeps
 * the parsed sets that have slices and orders them newest first. Then, for each host folder whose
 * live file parsed with no slices but with a presetFile, it finds the saved setup of that name
 * among the same folder's presets and records it as a live target.
 */
#include "slices/live_setups.h"

#include "platform/platform.h"

#include <algorithm>

namespace tmz {

namespace {

// Splits on either separator, so a path written with '/' or '\' reduces to the file name. A path
// with no separator is returned whole.
std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool endsWithXml(const std::string& name) {
    return name.size() > 4 && toLower(name.substr(name.size() - 4)) == ".xml";
}

bool SetupListing::isLive(size_t file) const {
    for (const HostFiles& host : hosts)
        if (host.live == file) return true;
    return false;
}

std::string setupName(const std::string& path) {
    const std::string file = lastComponent(path);
    // A name under 4 characters is kept whole; otherwise the last 4 are dropped whatever they are,
    // so "a/b/Main.xml" gives "Main".
    return file.size() < 4 ? file : file.substr(0, file.size() - 4);
}

ResolvedSetups resolveSetups(const SetupListing& listing, const SliceSetList& parsed) {
    ResolvedSetups out;
    for (size_t i = 0; i < parsed.size() && i < listing.files.size(); ++i)
        if (parsed[i] && !parsed[i]->slices.empty()) out.sets.push_back(parsed[i]);
    std::stable_sort(out.sets.begin(), out.sets.end(),
                     [](const auto& a, const auto& b) { return a->modified > b->modified; });

    for (const HostFiles& host : listing.hosts) {
        if (host.live == HostFiles::kNone || host.live >= parsed.size()) continue;
        const std::shared_ptr<const SliceSet>& pointer = parsed[host.live];
        if (!pointer || !pointer->slices.empty() || pointer->presetFile.empty()) continue;
        std::string wanted = lastComponent(pointer->presetFile);
        if (endsWithXml(wanted)) wanted.resize(wanted.size() - 4);
        wanted = toLower(wanted);
        for (size_t k = 0; k < host.names.size(); ++k) {
            if (host.names[k] != wanted) continue;
            // names[k] was listed alongside files[presetBegin + k], so k indexes both.
            const FileStamp& preset = listing.files[host.presetBegin + k];
            out.liveTargets.push_back(
                {preset.path, std::max(preset.modified, listing.files[host.live].modified)});
            break;
        }
    }
    return out;
}

}  // namespace tmz
