// The resolver of a scan's files, on listings built in memory: no files, no platform calls.
#include "slices/live_setups.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One file of a listing: host folder 0 or 1, "" for its live file or a preset's file name, when
// it was written, and what it reads as: "slices", "empty", "unreadable", "-> NAME" (slices none,
// presetFile NAME) or "slices -> NAME" (both).
struct File {
    int host;
    std::string preset;
    int64_t modified;
    std::string reads;
};

// parsed[i] belongs to listing.files[i]; an unreadable file leaves a null entry.
struct Built {
    tmz::SetupListing listing;
    tmz::SliceSetList parsed;
};

Built build(const std::vector<File>& files) {
    Built b;
    b.listing.hosts.resize(2);
    // Live files first, then presets, host by host, as the watcher lists them.
    for (int host = 0; host < 2; ++host) {
        tmz::HostFiles& h = b.listing.hosts[size_t(host)];
        for (const bool live : {true, false}) {
            // presetBegin and presetEnd bracket this host's presets in files; the host's live file
            // comes before them.
            if (!live) h.presetBegin = b.listing.files.size();
            for (const File& f : files) {
                if (f.host != host || f.preset.empty() != live) continue;
                // Paths start "/docs/host0" or "/docs/host1", so the host digit sits at index 10,
                // where names() reads it.
                const std::string path = "/docs/host" + std::to_string(host) + (live ? "/live.xml" : "/" + f.preset);
                // The index of the host's live file; a second live file in one host would
                // overwrite it.
                if (live) h.live = b.listing.files.size();
                else h.names.push_back(tmz::toLower(tmz::setupName(f.preset)));
                b.listing.files.push_back({path, f.modified, 1});
                std::shared_ptr<tmz::SliceSet> set;
                if (f.reads != "unreadable") {
                    set = std::make_shared<tmz::SliceSet>();
                    set->path = path;
                    set->name = tmz::setupName(path);
                    set->isLive = live;
                    set->modified = f.modified;
                    // A "slices" prefix gives the set one default slice; "empty" gives it none.
                    if (f.reads.rfind("slices", 0) == 0) set->slices.emplace_back();
                    // Whatever follows "-> " becomes the set's presetFile.
                    const size_t arrow = f.reads.find("-> ");
                    if (arrow != std::string::npos) set->presetFile = f.reads.substr(arrow + 3);
                }
                b.parsed.push_back(std::move(set));
            }
            if (!live) h.presetEnd = b.listing.files.size();
        }
    }
    return b;
}

std::vector<std::string> names(const tmz::SliceSetList& sets) {
    std::vector<std::string> out;
    // Live sets print as "live0" or "live1" from the host digit; presets print by name.
    for (const auto& set : sets) out.push_back(set->isLive ? "live" + set->path.substr(10, 1) : set->name);
    return out;
}

// Live pointers reduced to (path, modified) for comparison.
std::vector<std::pair<std::string, int64_t>> targets(const std::vector<tmz::LiveTarget>& found) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const tmz::LiveTarget& t : found) out.emplace_back(t.path, t.modified);
    return out;
}

TEST(ResolveSetups, PublishesSetsWithSlicesNewestFirstAndFollowsLivePointers) {
    const std::string stageLeft = "/docs/host0/Stage Left.xml";
    const struct {
        const char* what;
        std::vector<File> files;
        std::vector<std::string> published;
        std::vector<std::pair<std::string, int64_t>> targets;
    } cases[] = {
        {"newest first, equal times in listing order; nothing from unreadable or empty files",
         {{0, "", 500, "slices"}, {0, "B.xml", 900, "slices"}, {0, "C.xml", 500, "slices"}, {1, "", 900, "slices"},
          {1, "D.xml", 2000, "unreadable"}, {1, "E.xml", 2000, "empty"}},
         {"B", "live1", "live0", "C"},
         {}},
        {"a pointer by name chooses its host's preset, at the newer of the two times",
         {{0, "", 9000, "-> Stage Left"}, {0, "Stage Left.xml", 1000, "slices"}, {1, "Stage Left.xml", 2000, "slices"}},
         {"Stage Left", "Stage Left"},
         {{stageLeft, 9000}}},
        {"by file name in any case",
         {{0, "", 100, "-> stage left.XML"}, {0, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left"},
         {{stageLeft, 1000}}},
        {"by Windows path",
         {{0, "", 100, "-> C:\\Users\\me\\Documents\\Arena\\Presets\\Stage Left.xml"},
          {0, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left"},
         {{stageLeft, 1000}}},
        {"by POSIX path",
         {{0, "", 100, "-> /Users/me/Documents/Arena/Presets/Stage Left.xml"}, {0, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left"},
         {{stageLeft, 1000}}},
        {"a preset of that name only in the other host folder is not the one meant",
         {{0, "", 100, "-> Stage Left"}, {1, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left"},
         {}},
        {"a pointer to a preset that is not there points nowhere",
         {{1, "", 100, "-> Gone"}, {1, "One.xml", 1000, "slices"}},
         {"One"},
         {}},
        {"a live file with slices is a setup, whatever it also names",
         {{0, "", 100, "slices -> Stage Left"}, {0, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left", "live0"},
         {}},
        {"an unreadable live file points nowhere",
         {{0, "", 100, "unreadable"}, {0, "Stage Left.xml", 1000, "slices"}},
         {"Stage Left"},
         {}},
    };
    for (const auto& c : cases) {
        const Built b = build(c.files);
        // Each case compares the published order and the followed live pointers with the expected
        // lists.
        const tmz::ResolvedSetups r = tmz::resolveSetups(b.listing, b.parsed);
        EXPECT_EQ(names(r.sets), c.published) << c.what;
        EXPECT_EQ(targets(r.liveTargets), c.targets) << c.what;
    }
}

TEST(ResolveSetups, ASavedSetupNamingAPresetIsNoPointer) {
    // The pointer sits in a preset, not a live file, so it is not followed.
    Built b = build({{0, "A.xml", 100, "-> B"}, {0, "B.xml", 200, "slices"}});
    EXPECT_TRUE(tmz::resolveSetups(b.listing, b.parsed).liveTargets.empty());
    // The only files in host 0 are presets, so isLive(0) is false.
    EXPECT_FALSE(b.listing.isLive(0));
}

TEST(ResolveSetups, SetupNames) {
    // The folder is cut at either separator and the extension is dropped in any case; ".x" stays
    // whole.
    EXPECT_EQ(tmz::setupName("/a/b/Stage Left.xml"), "Stage Left");
    EXPECT_EQ(tmz::setupName("C:\\a\\Wall.XML"), "Wall");
    EXPECT_EQ(tmz::setupName("/a/.x"), ".x");
}

}  // namespace
