// One scan's findings as plain data, and the resolver that turns the parsed files into what the
// watcher publishes: the sets with slices, newest first, and the presets that live files point
// at. Pure: the listing and the reading of files are the watcher's; this is tested without them.
#pragma once

#include "slices/slice_set.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tmz {

struct FileStamp {
    std::string path;
    int64_t modified = 0;
    uint64_t size = 0;

    bool operator==(const FileStamp& other) const {
        return modified == other.modified && size == other.size && path == other.path;
    }
};

using SliceSetList = std::vector<std::shared_ptr<const SliceSet>>;

// The setup files of one host folder, as indices into the listing's files.
struct HostFiles {
    static constexpr size_t kNone = SIZE_MAX;
    size_t live = kNone;             // the live file
    size_t presetBegin = 0;          // the saved setups: [presetBegin, presetEnd)
    size_t presetEnd = 0;
    std::vector<std::string> names;  // each saved setup's file name minus ".xml", lower case
};

// Every setup file found, host folder by host folder, in the order the folders are searched.
struct SetupListing {
    std::vector<FileStamp> files;
    std::vector<HostFiles> hosts;

    bool isLive(size_t file) const;
};

// A saved setup that a live file names instead of holding slices itself: "live" chooses it as
// it chooses a live set.
struct LiveTarget {
    std::string path;
    int64_t modified;  // the newer of the pointing live file and the preset
};

struct ResolvedSetups {
    SliceSetList sets;  // the sets with slices, newest first; equal times keep the listing's order
    std::vector<LiveTarget> liveTargets;
};

// `parsed[i]` is the set read from `listing.files[i]`, null when it could not be read or parsed.
// A live file without slices that names a preset ("presetFile", as a name, a file name or a
// path) points at the saved setup of that name in its own host folder.
ResolvedSetups resolveSetups(const SetupListing& listing, const SliceSetList& parsed);

// A name longer than its ".xml" ending (any letter case).
bool endsWithXml(const std::string& name);

// The name a set is listed under: the file's last path component minus its 4-character extension.
std::string setupName(const std::string& path);

}  // namespace tmz
