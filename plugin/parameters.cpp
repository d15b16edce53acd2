/*
 * Builds the parameter rows as constexpr data, checks at compile time that each ParamId names
 * exactly one row, and derives each module's listing, its lookups and the TileSettings defaults
 * from those rows. Helper constructors fill a ParamRow by kind, and kRowTable holds the rows in
 * listing order. rowsOfIds maps each ParamId to its table row. Listing expands each run of
 * per-source rows into four lettered parameters and records every id's FFGL index per letter.
 * storeValue writes a host float into the one settings member a row names, and the TileSettings
 * constructor runs it over every row's default.
 */
#include "plugin/parameters.h"

#include "plugin/clamp_round.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tmz {

namespace {

// The base the kind-specific helpers start from: default 0, range 0..1, no options and an empty
// default text.
constexpr ParamRow row(ParamId id, const char* group, const char* name, ParamKind kind, SettingsField field) {
    return ParamRow{id, group, name, kind, 0.0f, 0.0f, 1.0f, {}, "", field};
}
constexpr ParamRow number(ParamId id, const char* group, const char* name, float value, float lo, float hi,
                          SettingsField field) {
    return ParamRow{id, group, name, ParamKind::Float, value, lo, hi, {}, "", field};
}
constexpr ParamRow whole(ParamId id, const char* group, const char* name, int value, int lo, int hi,
                         SettingsField field) {
    // Built as a Float row and then retyped, so an Int row carries its default and range as
    // floats: Tiles stores 12, 1 and kMaxTiles.
    ParamRow r = number(id, group, name, static_cast<float>(value), static_cast<float>(lo), static_cast<float>(hi),
                        field);
    r.kind = ParamKind::Int;
    return r;
}
constexpr ParamRow toggle(ParamId id, const char* group, const char* name, bool value, SettingsField field) {
    ParamRow r = row(id, group, name, ParamKind::Bool, field);
    r.defaultValue = value ? 1.0f : 0.0f;
    return r;
}
constexpr ParamRow event(ParamId id, const char* group, const char* name, SettingsField field) {
    return row(id, group, name, ParamKind::Event, field);
}
constexpr ParamRow choice(ParamId id, const char* group, const char* name, Names options, int value,
                          SettingsField field) {
    ParamRow r = row(id, group, name, ParamKind::Option, field);
    r.options = options;
    // The default is the chosen entry's position in options, kept as a float; storeValue turns it
    // back into an entry.
    r.defaultValue = static_cast<float>(value);
    return r;
}
constexpr ParamRow text(ParamId id, const char* group, const char* name, const char* value) {
    // Text and File rows take readElsewhere(), so storeValue writes nothing for them.
    ParamRow r = row(id, group, name, ParamKind::Text, readElsewhere());
    r.defaultText = value;
    return r;
}
constexpr ParamRow file(ParamId id, const char* group, const char* name, Names extensions) {
    ParamRow r = row(id, group, name, ParamKind::File, readElsewhere());
    r.options = extensions;
    return r;
}
constexpr ParamRow effectOnly(ParamRow r) {
    r.effectOnly = true;
    return r;
}
constexpr ParamRow perSource(ParamRow r) {
    r.perSource = true;
    return r;
}

// These letters also stand in for a lone L in per-source names and groups, through withLetter.
constexpr const char* kLetters[] = {"A", "B", "C", "D"};
constexpr const char* kDirections[] = {"Left", "Right", "Up", "Down"};
constexpr const char* kPopFroms[] = {"Start to End", "End to Start", "Bounce"};
constexpr const char* kPatterns[] = {"A", "B", "C", "D", "AB", "ABC", "ABCD"};
constexpr const char* kUseVideos[] = {"Off", "As A", "As B", "As C", "As D", "All Tiles"};
constexpr const char* kBackgrounds[] = {"Video", "Transparent", "Black"};
constexpr const char* kImageTypes[] = {"png", "jpg", "jpeg", "gif", "bmp", "tga", "psd"};
constexpr const char* kAreas[] = {"Full Output", "Each Slice"};

using S = TileSettings;
using Src = SourceSettings;

// Pattern's default 6 picks the seventh entry of kPatterns, "ABCD", and Background's default 1
// picks "Transparent". Consecutive per-source rows with the same group form one run, which Listing
// expands letter by letter.
constexpr ParamRow kRowTable[] = {
    choice(kDirection, "Motion", "Direction", names(kDirections), kLeft, into(&S::direction)),
    number(kSpeed, "Motion", "Speed", 50.0f, 0.0f, 400.0f, into(&S::speed)),
    number(kNoId, "Motion", "Phase", 0.0f, -1.0f, 1.0f, into(&S::phase)),
    event(kReset, "Motion", "Reset", into(&S::reset)),

    whole(kTiles, "Layout", "Tiles", 12, 1, kMaxTiles, into(&S::tiles)),
    number(kNoId, "Layout", "Gap", 0.3f, 0.0f, 6.0f, into(&S::gap)),
    number(kNoId, "Layout", "Scale", 1.0f, 0.05f, 6.0f, into(&S::scale)),
    number(kNoId, "Layout", "Scale X", 1.0f, 0.05f, 6.0f, into(&S::scaleX)),
    number(kNoId, "Layout", "Scale Y", 1.0f, 0.05f, 6.0f, into(&S::scaleY)),
    toggle(kLockAspect, "Layout", "Lock Aspect", true, into(&S::lockAspect)),
    number(kLinePos, "Layout", "Line Pos", 0.0f, -1.0f, 1.0f, into(&S::linePos)),
    whole(kNoId, "Layout", "Rows", 1, 1, kMaxRows, into(&S::rows)),
    number(kRowGap, "Layout", "Row Gap", 1.2f, 0.2f, 6.0f, into(&S::rowGap)),
    toggle(kNoId, "Layout", "Alternate", false, into(&S::alternate)),
    number(kSpin, "Layout", "Spin", 0.0f, -720.0f, 720.0f, into(&S::spin)),
    toggle(kNoId, "Layout", "Fit Direction", true, into(&S::fitDirection)),

    toggle(kPop, "Animation", "Pop", false, into(&S::pop)),
    number(kNoId, "Animation", "Pop Scale", 2.0f, 1.0f, 6.0f, into(&S::popScale)),
    number(kPopSpeed, "Animation", "Pop Speed", 0.35f, 0.02f, 4.0f, into(&S::popSpeed)),
    choice(kPopFrom, "Animation", "Pop From", names(kPopFroms), kStartToEnd, into(&S::popFrom)),

    choice(kPattern, "Source", "Pattern", names(kPatterns), 6, into(&S::pattern)),
    choice(kStartFrom, "Source", "Start From", names(kLetters), 0, into(&S::startFrom)),
    effectOnly(choice(kUseVideo, "Source", "Use Video", names(kUseVideos), kVideoOff, into(&S::useVideo))),
    effectOnly(toggle(kNoId, "Source", "Straight Alpha", false, into(&S::straightAlpha))),
    effectOnly(choice(kBackground, "Source", "Background", names(kBackgrounds), 1, readElsewhere())),
    toggle(kNoId, "Source", "Remove Black", false, into(&S::removeBlack)),
    event(kRestartGifs, "Source", "Restart GIFs", readElsewhere()),

    perSource(number(kSize, "Source L", "L Size", 1.0f, 0.05f, 4.0f, into(&Src::size))),
    perSource(number(kNoId, "Source L", "L Rotate", 0.0f, -180.0f, 180.0f, into(&Src::rotate))),
    perSource(number(kShiftX, "Source L", "L Shift X", 0.0f, -2.0f, 2.0f, into(&Src::shiftX))),
    perSource(number(kShiftY, "Source L", "L Shift Y", 0.0f, -2.0f, 2.0f, into(&Src::shiftY))),

    perSource(file(kImage, "Images", "Image L", names(kImageTypes))),

    choice(kArea, "Slices", "Area", names(kAreas), 0, into(&S::eachSlice)),
    text(kSlices, "Slices", "Slices", "all"),
    text(kSetup, "Slices", "Setup", ""),
};

// Where each ParamId's row stands; a ParamId without exactly one row does not compile.
constexpr std::array<size_t, kParamIdCount> rowsOfIds() {
    std::array<size_t, kParamIdCount> at{};
    std::array<int, kParamIdCount> found{};
    for (size_t i = 0; i < std::size(kRowTable); ++i)
        if (kRowTable[i].id != kNoId) {
            at[static_cast<size_t>(kRowTable[i].id)] = i;
            ++found[static_cast<size_t>(kRowTable[i].id)];
        }
    for (const int n : found)
        if (n != 1) throw "a ParamId names no row, or more than one";
    return at;
}
constexpr std::array<size_t, kParamIdCount> kRowOfId = rowsOfIds();

// "L" standing alone in a per-source row's text becomes the letter.
std::string withLetter(const char* text, int letter) {
    std::string s = text;
    if (letter < 0) return s;
    for (size_t at = 0; at < s.size(); ++at) {
        // Only an L with a space or the string's edge on both sides counts. "L Size" with letter 2
        // becomes "C Size" and "Image L" with letter 1 becomes "Image B", while the L of "Lock
        // Aspect" stays. Each replacement swaps one character for one, so the loop index stays
        // valid.
        const bool alone = s[at] == 'L' && (at == 0 || s[at - 1] == ' ') && (at + 1 == s.size() || s[at + 1] == ' ');
        if (alone) s.replace(at, 1, kLetters[letter]);
    }
    return s;
}

struct Listing {
    std::vector<Parameter> list;
    // For each ParamId this holds the FFGL index per letter. Rows that are not per-source use slot
    // 0, and -1 marks a row this module leaves out.
    std::array<std::array<int, 4>, kParamIdCount> index{};

    explicit Listing(bool effect) {
        for (auto& letters : index) letters.fill(-1);
        const auto add = [&](const ParamRow& r, int letter) {
            // A row that is not per-source comes in with letter -1 and is recorded in slot 0
            // through max.
            if (r.id != kNoId) index[r.id][static_cast<size_t>(std::max(letter, 0))] = static_cast<int>(list.size());
            list.push_back({&r, letter, withLetter(r.name, letter), withLetter(r.group, letter)});
        };
        const size_t count = std::size(kRowTable);
        for (size_t i = 0; i < count;) {
            const ParamRow& r = kRowTable[i];
            // The source module skips effect-only rows, so they get no index and the rows after
            // them move up one place.
            if (r.effectOnly && !effect) {
                ++i;
                continue;
            }
            if (!r.perSource) {
                add(r, -1);
                ++i;
                continue;
            }
            // A run of per-source rows, letter by letter.
            size_t end = i;
            while (end < count && kRowTable[end].perSource && std::string(kRowTable[end].group) == r.group) ++end;
            // The four Source L rows give sixteen parameters: A Size, A Rotate, A Shift X, A Shift
            // Y, then B's, and so on. The Images row has another group, so Image A..D follow as a
            // run of their own.
            for (int letter = 0; letter < 4; ++letter)
                for (size_t k = i; k < end; ++k) add(kRowTable[k], letter);
            i = end;
        }
    }
};

const Listing& listing(bool effect) {
    // Each listing is built once, on first use, and the language makes these static
    // initialisations happen once even with concurrent callers.
    static const Listing effectListing(true);
    static const Listing sourceListing(false);
    return effect ? effectListing : sourceListing;
}

}  // namespace

// Expects id in 0..kParamIdCount-1, which paramIndex checks before calling it.
const ParamRow& paramRow(ParamId id) { return kRowTable[kRowOfId[static_cast<size_t>(id)]]; }

const std::vector<Parameter>& parameters(bool effect) { return listing(effect).list; }

int paramIndex(bool effect, ParamId id, int letter) {
    if (id < 0 || id >= kParamIdCount) return -1;
    const bool perSource = paramRow(id).perSource;
    // A per-source row needs a letter 0..3. Other rows ignore the letter and read slot 0, so
    // paramIndex(effect, kSpeed, 3) gives Speed's index.
    if (perSource && (letter < 0 || letter > 3)) return -1;
    return listing(effect).index[id][static_cast<size_t>(perSource ? letter : 0)];
}

std::string paramName(ParamId id, int letter) {
    const ParamRow& r = paramRow(id);
    // Here an out-of-range letter is clamped instead of refused: letter 7 on kShiftX gives "D
    // Shift X".
    return withLetter(r.name, r.perSource ? std::clamp(letter, 0, 3) : -1);
}

void storeValue(TileSettings& s, const ParamRow& r, int letter, float value) {
    const SettingsField& f = r.field;
    // A row without options gets 0 here, so its index clamps to 0. Direction's four entries give
    // 3.
    const int lastEntry = std::max(static_cast<int>(r.options.count) - 1, 0);
    // The first member that is set wins. A readElsewhere row has none set, so nothing is stored.
    if (f.number != nullptr)
        s.*f.number = value;
    else if (f.source != nullptr)
        s.sources[static_cast<size_t>(std::clamp(letter, 0, 3))].*f.source = value;
    else if (f.index != nullptr)
        s.*f.index = clampRound(value, 0, lastEntry);
    else if (f.flag != nullptr)
        s.*f.flag = r.kind == ParamKind::Option ? clampRound(value, 0, lastEntry) != 0 : value > 0.5f;
}

// The defaults are the rows'.
TileSettings::TileSettings() {
    // Per-source rows store their default into all four sources. Text and File rows have no field
    // and leave nothing.
    for (const ParamRow& r : kRowTable)
        for (int letter = 0; letter < (r.perSource ? 4 : 1); ++letter) storeValue(*this, r, letter, r.defaultValue);
}

}  // namespace tmz
