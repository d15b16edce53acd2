/*
 * Exercises the slice watcher singleton from start to finish. Each test builds a throwaway home
 * with TempHome and writes live and preset setup files in both host folders, giving each file a
 * chosen modification time. It then calls scan() and reads published() or select(). Published sets
 * are expected newest first, so each expected list checks both the sort and which files the scan
 * skips. Because instance() is shared by every test, each test scans before it reads. The
 * DocumentsFolders tests set and clear the environment variables that decide which Documents
 * folders the scan visits.
 */
#include "slices/watcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "slices_fixtures.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/temp_home.h"
#include "ffgl/host_folders.h"

namespace {

using tmztest::TempHome;

// The two host folders every test writes under. label() tells their live files apart only by
// whether the path contains kArena.
const std::string kArena = ffgl::kHostAppFolders[0];
const std::string kAvenue = ffgl::kHostAppFolders[1];

// A setup with one slice named after `label`, so every file has its own content.
std::string setupNamed(const std::string& label) {
    return tmztest::setupXml({{"Screen", {tmztest::slice(label, tmztest::box(0, 0, 100, 100))}}});
}

// Turns the live pointer fixture into one that names the given preset, quotes included. The
// fixture must contain exactly presetFile="Stage Left"; otherwise find() returns npos and
// replace() throws std::out_of_range.
std::string pointerTo(const std::string& presetFile) {
    std::string text = kLivePointerFixture;
    const std::string name = "presetFile=\"Stage Left\"";
    text.replace(text.find(name), name.size(), "presetFile=\"" + presetFile + "\"");
    return text;
}

// "name" for presets, "live@Arena" / "live@Avenue" for live files.
std::string label(const tmz::SliceSet& set) {
    if (!set.isLive) return set.name;
    // Any live set whose path lacks kArena is labelled Avenue; the tests write live files in these
    // two folders only.
    return set.path.find(kArena) != std::string::npos ? "live@Arena" : "live@Avenue";
}

// Lists labels in published() order, which the tests expect to be newest modification time first.
std::vector<std::string> scanAndList() {
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    watcher.scan();
    std::vector<std::string> out;
    for (const auto& set : watcher.published()) out.push_back(label(*set));
    return out;
}

std::string selected(const std::string& setup) {
    const auto set = tmz::SliceWatcher::instance().select(setup);
    // select() yields a null pointer when nothing is published; "(none)" keeps that outcome
    // comparable as text.
    return set ? label(*set) : std::string("(none)");
}

TEST(SliceWatcher, FindsLiveAndPresetFilesOfBothHosts) {
    TempHome home;
    home.write(TempHome::livePath(kArena), setupNamed("arena live"), 1000);
    home.write(TempHome::presetPath(kArena, "A.xml"), setupNamed("a"), 3000);
    home.write(TempHome::presetPath(kArena, "Upper.XML"), setupNamed("upper"), 3500);
    // Every file meant to be rejected gets time 9000, later than any accepted one, so any of them
    // that slipped through would head the list and break the expected order.
    home.write(TempHome::presetPath(kArena, "notes.xml.bak"), setupNamed("bak"), 9000);
    home.write(TempHome::presetPath(kArena, "other.txt"), setupNamed("txt"), 9000);
    home.write(TempHome::presetPath(kArena, ".hidden.xml"), setupNamed("hidden"), 9000);
    home.write(TempHome::presetPath(kArena, "broken.xml"), setupNamed("x") + "<unfinished", 9000);
    home.write(TempHome::presetPath(kArena, ".xml"), setupNamed("no name"), 9000);
    home.makeFolder(TempHome::presetPath(kArena, "Folder.xml"));
    home.write(TempHome::livePath(kAvenue), setupNamed("avenue live"), 2000);
    home.write(TempHome::presetPath(kAvenue, "B.xml"), setupNamed("b"), 4000);
    home.write(TempHome::presetPath(kAvenue, "empty.xml"), tmztest::setupXml({}), 9000);

    // Expected order is by time, descending: B 4000, Upper 3500, A 3000, Avenue live 2000, Arena
    // live 1000. Left out are the .bak and .txt names, the hidden file, the body that fails to
    // parse, the bare .xml, the folder and the setup with no screens. Upper.XML shows the
    // extension is matched without regard to letter case.
    EXPECT_EQ(scanAndList(),
              (std::vector<std::string>{"B", "Upper", "A", "live@Avenue", "live@Arena"}));
    const auto sets = tmz::SliceWatcher::instance().published();
    ASSERT_EQ(sets.size(), 5u);
    // A live set is named AdvancedOutput rather than after its file. A preset takes its file stem
    // as its name, and its path is the Documents folder joined to the relative path.
    EXPECT_EQ(sets[3]->name, "AdvancedOutput");
    EXPECT_TRUE(sets[3]->isLive);
    EXPECT_FALSE(sets[0]->isLive);
    EXPECT_EQ(sets[0]->modified, 4000);
    EXPECT_EQ(sets[0]->path, home.documents() + "/" + TempHome::presetPath(kAvenue, "B.xml"));
    EXPECT_EQ(sets[0]->slices.at(0).name, "b");
}

TEST(SliceWatcher, FoldersNamedLikeFilesAreSkipped) {
    TempHome home;
    home.makeFolder(TempHome::livePath(kArena));
    home.makeFolder(TempHome::presetPath(kAvenue, "Setup.xml"));
    // With nothing published, select() returns null even for "auto".
    EXPECT_TRUE(scanAndList().empty());
    EXPECT_EQ(tmz::SliceWatcher::instance().select("auto"), nullptr);
}

TEST(SliceWatcher, SixtyFourMebibytesIsTheLimit) {
    TempHome home;
    const std::string text = setupNamed("big");
    // Pads with spaces to exactly kSetupFileLimit bytes, and blanks after the last tag leave the
    // XML readable. The setup text must not be longer than the limit for this subtraction to make
    // sense.
    std::string exact = text + std::string(tmz::kSetupFileLimit - text.size(), ' ');
    home.write(TempHome::presetPath(kArena, "exact.xml"), exact, 1000);
    exact.push_back(' ');
    home.write(TempHome::presetPath(kArena, "over.xml"), exact, 2000);
    // A file of exactly the limit is read. One byte more and the file is skipped, even though it
    // is the newer one.
    EXPECT_EQ(scanAndList(), (std::vector<std::string>{"exact"}));
}

TEST(SliceWatcher, TouchedFileIsReReadWithTheSameContentHash) {
    TempHome home;
    home.write(TempHome::presetPath(kArena, "a.xml"), setupNamed("a"), 1000);
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    ASSERT_EQ(scanAndList(), (std::vector<std::string>{"a"}));
    // Pointer identity of the published entry is what tells a reused set from one that was read
    // again.
    const auto first = watcher.published().at(0);

    ASSERT_EQ(scanAndList().size(), 1u);
    EXPECT_EQ(watcher.published().at(0), first);  // nothing changed: nothing re-read

    home.touch(TempHome::presetPath(kArena, "a.xml"), 2000);
    ASSERT_EQ(scanAndList().size(), 1u);
    const auto touched = watcher.published().at(0);
    // A new modification time alone makes the scan read the file again into a new object. The
    // unchanged bytes still give the same contentHash.
    EXPECT_NE(touched, first);
    EXPECT_EQ(touched->modified, 2000);
    EXPECT_EQ(touched->contentHash, first->contentHash);

    // Another file appears: the unchanged one is reused, not re-read.
    home.write(TempHome::presetPath(kAvenue, "b.xml"), setupNamed("b"), 500);
    // a (now 2000) sorts before b (500), so index 0 is still the touched set.
    ASSERT_EQ(scanAndList(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(watcher.published().at(0), touched);
}

TEST(SliceWatcher, DeletingTheLastFileEmptiesTheList) {
    TempHome home;
    home.write(TempHome::presetPath(kArena, "only.xml"), setupNamed("only"), 1000);
    ASSERT_EQ(scanAndList().size(), 1u);
    home.remove(TempHome::presetPath(kArena, "only.xml"));
    EXPECT_TRUE(scanAndList().empty());
    // Empty text would fall back to the newest set; with none left the result is null.
    EXPECT_EQ(tmz::SliceWatcher::instance().select(""), nullptr);
}

TEST(SliceWatcher, EqualTimesKeepCandidateOrder) {
    TempHome home;
    home.write(TempHome::livePath(kAvenue), setupNamed("avenue"), 5000);
    home.write(TempHome::presetPath(kArena, "preset.xml"), setupNamed("preset"), 5000);
    home.write(TempHome::livePath(kArena), setupNamed("arena"), 5000);
    // All three files share time 5000, so the order shows the tie rule. Candidates keep the order
    // they are gathered in: Arena's live file, Arena's presets, then Avenue's live file.
    EXPECT_EQ(scanAndList(), (std::vector<std::string>{"live@Arena", "preset", "live@Avenue"}));
    // Among equally new live sets, "live" takes the first in that order.
    EXPECT_EQ(selected("live"), "live@Arena");
}

TEST(SliceWatcher, SelectBySetupText) {
    TempHome home;
    home.write(TempHome::livePath(kArena), setupNamed("live"), 1000);
    home.write(TempHome::presetPath(kArena, "Stage Left.xml"), setupNamed("stage"), 2000);
    home.write(TempHome::presetPath(kArena, "Newest.xml"), setupNamed("newest"), 3000);
    scanAndList();
    // Text is trimmed and compared without letter case against the whole name. Empty text, "auto",
    // unknown text and partial names such as "stage" all fall back to the newest set. "live" picks
    // the live file even over newer presets.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Newest"},
        {"auto", "Newest"},
        {" \tAUTO \n", "Newest"},
        {"live", "live@Arena"},
        {"  Live ", "live@Arena"},
        {"stage left", "Stage Left"},
        {"STAGE LEFT", "Stage Left"},
        {"newest", "Newest"},
        {"no such setup", "Newest"},
        {"stage", "Newest"},
    };
    for (const auto& c : cases) EXPECT_EQ(selected(c.first), c.second) << '"' << c.first << '"';
}

// Only the live file is live, whatever words the other paths carry.
TEST(SliceWatcher, LiveIsTheLiveFileOnly) {
    // The Documents path itself contains Preferences, and one preset has that name too. This shows
    // the live flag comes only from being the live file, not from words in the path.
    TempHome home("Preferences");  // Documents below a folder of that name
    home.write(TempHome::livePath(kArena), setupNamed("live"), 1000);
    home.write(TempHome::presetPath(kArena, "Preferences.xml"), setupNamed("prefs"), 3000);
    home.write(TempHome::presetPath(kAvenue, "Stage.xml"), setupNamed("stage"), 2000);
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    watcher.scan();
    std::vector<std::pair<std::string, bool>> flags;
    for (const auto& set : watcher.published()) flags.emplace_back(set->name, set->isLive);
    // Newest first: Preferences 3000, Stage 2000, the live file 1000.
    EXPECT_EQ(flags, (std::vector<std::pair<std::string, bool>>{
                         {"Preferences", false}, {"Stage", false}, {"AdvancedOutput", true}}));
    EXPECT_EQ(watcher.select("live")->slices.at(0).name, "live");
    EXPECT_EQ(watcher.select("preferences")->slices.at(0).name, "prefs");
}

// A live file that only names the active preset makes "live" choose that preset of the same
// host folder, whether it names it as a name, a file name or a path.
TEST(SliceWatcher, LivePointerChoosesTheNamedPreset) {
    // Four ways to name the same preset: the bare name, the file name in other letter case with an
    // upper-case extension, and full Windows and POSIX paths. The paths' folders differ from the
    // test home, so only the last path element is matched.
    const std::string forms[] = {
        "Stage Left",
        "stage left.XML",
        "C:\\Users\\me\\Documents\\Resolume Arena\\Presets\\Advanced Output\\Stage Left.xml",
        "/Users/me/Documents/Resolume Arena/Presets/Advanced Output/Stage Left.xml",
    };
    for (const std::string& form : forms) {
        TempHome home;
        home.write(TempHome::livePath(kArena), pointerTo(form), 9000);
        home.write(TempHome::presetPath(kArena, "Stage Left.xml"), setupNamed("arena stage"), 1000);
        home.write(TempHome::presetPath(kArena, "Newest.xml"), setupNamed("newest"), 3000);
        // The same name in the other host folder is not the one meant.
        home.write(TempHome::presetPath(kAvenue, "Stage Left.xml"), setupNamed("avenue stage"), 2000);
        // The pointer-only live file is not itself published. The list is Newest 3000, Avenue's
        // Stage Left 2000, Arena's Stage Left 1000.
        ASSERT_EQ(scanAndList(), (std::vector<std::string>{"Newest", "Stage Left", "Stage Left"}));

        const auto live = tmz::SliceWatcher::instance().select("live");
        ASSERT_TRUE(live) << form;
        // "live" resolves the name within the live file's own host folder, so Arena's copy wins
        // although Avenue's is newer.
        EXPECT_EQ(live->slices.at(0).name, "arena stage") << form;
        // "auto" ignores the pointer and still takes the newest preset.
        EXPECT_EQ(selected("auto"), "Newest") << form;
    }
}

TEST(SliceWatcher, LivePointerFollowsItsFile) {
    TempHome home;
    home.write(TempHome::livePath(kAvenue), pointerTo("One"), 100);
    home.write(TempHome::presetPath(kAvenue, "One.xml"), setupNamed("one"), 1000);
    home.write(TempHome::presetPath(kAvenue, "Two.xml"), setupNamed("two"), 2000);
    scanAndList();
    EXPECT_EQ(selected("live"), "One");

    // Each rewrite gives the live file new content and a later time, so the next scan reads the
    // new pointer.
    home.write(TempHome::livePath(kAvenue), pointerTo("Two"), 200);
    scanAndList();
    EXPECT_EQ(selected("live"), "Two");

    // Pointing at a preset that does not exist: as without a live setup, the newest set.
    home.write(TempHome::livePath(kAvenue), pointerTo("Gone"), 300);
    scanAndList();
    // A pointer to a missing preset falls back to the newest set, Two at 2000. Moving Two back to
    // time 50 makes One the newest.
    EXPECT_EQ(selected("live"), "Two");
    home.write(TempHome::presetPath(kAvenue, "Two.xml"), setupNamed("two"), 50);
    scanAndList();
    EXPECT_EQ(selected("live"), "One");
}

// Arena's live file, written at `pointerTime`, points at its preset "Stage Left" (written at
// 1000); Avenue's live file is a whole setup, written at 2000.
void writeArenaPointerAndAvenueSetup(TempHome& home, int64_t pointerTime) {
    home.write(TempHome::livePath(kArena), pointerTo("Stage Left"), pointerTime);
    home.write(TempHome::presetPath(kArena, "Stage Left.xml"), setupNamed("stage"), 1000);
    home.write(TempHome::livePath(kAvenue), setupNamed("avenue live"), 2000);
}

TEST(SliceWatcher, RealLiveSetupOfTheOtherHostStillCounts) {
    TempHome home;
    writeArenaPointerAndAvenueSetup(home, 100);
    scanAndList();
    // The pointed-to preset ranks by the later of the pointer time and its own time. Here the
    // later of 100 and 1000 is 1000, which loses to Avenue's 2000; after the touch, 3000 wins.
    EXPECT_EQ(selected("live"), "live@Avenue");  // newest first among both
    home.touch(TempHome::presetPath(kArena, "Stage Left.xml"), 3000);
    scanAndList();
    EXPECT_EQ(selected("live"), "Stage Left");
}

TEST(SliceWatcher, ThePointerFileTimeCountsForItsPreset) {
    // The host that wrote its live file last is the one in use, however old its preset is.
    TempHome home;
    writeArenaPointerAndAvenueSetup(home, 9000);
    scanAndList();
    // The pointer at 9000 beats Avenue's 2000, though the preset itself dates from 1000.
    EXPECT_EQ(selected("live"), "Stage Left");
}

TEST(DocumentsFolders, Candidates) {
    TempHome home;
    const std::string documents = home.root() + "/Documents";
    // With no other variables set, the only candidate is the Documents folder under the temporary
    // root.
    EXPECT_EQ(tmz::documentsFolders(), (std::vector<std::string>{documents}));

    // The same folder in other letter case is scanned once.
    ::setenv("XDG_DOCUMENTS_DIR", (home.root() + "/DOCUMENTS").c_str(), 1);
    // Folders that differ only in letter case collapse to one entry, and the XDG spelling is kept.
    EXPECT_EQ(tmz::documentsFolders(), (std::vector<std::string>{home.root() + "/DOCUMENTS"}));

    ::setenv("XDG_DOCUMENTS_DIR", "/elsewhere/Docs", 1);
    ::setenv("OneDrive", "/cloud", 1);
    // Candidates come in this order: the XDG folder, OneDrive with /Documents appended, then the
    // home Documents folder.
    EXPECT_EQ(tmz::documentsFolders(),
              (std::vector<std::string>{"/elsewhere/Docs", "/cloud/Documents", documents}));

    ::setenv("OneDrive", "", 1);
    // An empty OneDrive value counts as unset.
    EXPECT_EQ(tmz::documentsFolders(), (std::vector<std::string>{"/elsewhere/Docs", documents}));
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("OneDrive");
}

// Sets the stand-in Documents folder for one test, whatever the test's outcome.
struct ChosenDocuments {
    // Overwrites kDocumentsVariable for the object's lifetime. The destructor unsets it rather
    // than restoring an earlier value.
    explicit ChosenDocuments(const std::string& folder) { ::setenv(ffgl::kDocumentsVariable, folder.c_str(), 1); }
    ~ChosenDocuments() { ::unsetenv(ffgl::kDocumentsVariable); }
};

TEST(DocumentsFolders, AChosenFolderIsTheOnlyCandidate) {
    TempHome home;
    ::setenv("XDG_DOCUMENTS_DIR", "/elsewhere/Docs", 1);
    ::setenv("OneDrive", "/cloud", 1);
    {
        ChosenDocuments chosen("/preview/Documents");
        // A chosen folder replaces every other candidate, including those from XDG_DOCUMENTS_DIR
        // and OneDrive.
        EXPECT_EQ(tmz::documentsFolders(), (std::vector<std::string>{"/preview/Documents"}));
    }
    {
        ChosenDocuments empty("");  // as if not set
        EXPECT_EQ(tmz::documentsFolders(),
                  (std::vector<std::string>{"/elsewhere/Docs", "/cloud/Documents", home.documents()}));
    }
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("OneDrive");
}

TEST(SliceWatcher, ScansOnlyTheChosenFolder) {
    TempHome chosen;
    // Constructed second, so its root is the HOME in effect.
    TempHome home;  // the HOME the scan must now ignore
    home.write(TempHome::presetPath(kArena, "mine.xml"), setupNamed("mine"), 1000);
    chosen.write(TempHome::livePath(kAvenue), setupNamed("live"), 2000);
    chosen.write(TempHome::presetPath(kArena, "theirs.xml"), setupNamed("theirs"), 3000);
    ChosenDocuments documents(chosen.documents());
    // Only the chosen folder's files appear, newest first: theirs 3000, then Avenue's live file
    // 2000.
    EXPECT_EQ(scanAndList(), (std::vector<std::string>{"theirs", "live@Avenue"}));
}

TEST(SliceWatcher, ScansEveryDocumentsFolder) {
    TempHome home;
    // The second TempHome points HOME at itself, so the next line points HOME back at the first.
    TempHome cloud;  // sets HOME too: point HOME back at the first one
    ::setenv("HOME", home.root().c_str(), 1);
    ::setenv("OneDrive", cloud.root().c_str(), 1);
    home.write(TempHome::presetPath(kArena, "local.xml"), setupNamed("local"), 1000);
    cloud.write(TempHome::presetPath(kArena, "cloud.xml"), setupNamed("cloud"), 2000);
    // Both HOME's Documents and OneDrive's Documents are scanned and merged into one newest-first
    // list.
    EXPECT_EQ(scanAndList(), (std::vector<std::string>{"cloud", "local"}));
    ::unsetenv("OneDrive");
}

}  // namespace
