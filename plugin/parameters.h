// Every parameter of both modules as data: one row each, in listing order, with its group, name,
// kind, default, range or options and the TileSettings field its value goes to. The module's
// constructor lists the rows, its per-frame read stores them, TileSettings takes its defaults
// from them and the export host finds them by meaning (kSpeed) instead of by a name of its own.
// Plain data, no GL: the host links it with the motion maths.
//
// A new parameter is a ParamId here and a row in parameters.cpp (both in listing order), plus
// the code that uses it: for the tile program a TileSettings field for the row to fill, a
// component in plugin/tile_uniforms.h (filled in tileUniforms, unpacked by name in
// tile_frame.glsl) and the GLSL that reads it. The README's parameter table describes it to users.
#pragma once

#include "plugin/motion.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tmz {

// One per row, in listing order. A per-source row stands for four parameters, A..D.
enum ParamId {
    kDirection, kSpeed, kPhase, kReset,
    kTiles, kGap, kScale, kScaleX, kScaleY, kLockAspect, kLinePos, kRows, kRowGap, kAlternate, kSpin, kFitDirection,
    kPop, kPopScale, kPopSpeed, kPopFrom,
    kPattern, kStartFrom, kUseVideo, kStraightAlpha, kBackground, kRemoveBlack, kRestartGifs,
    kSize, kRotate, kShiftX, kShiftY,  // per source
    kImage,                            // per source
    kArea, kSlices, kSetup,
    kParamRowCount
};

enum class ParamKind { Float, Int, Bool, Event, Option, Text, File };

// A list of names: an option's entries or a file's extensions.
struct Names {
    const char* const* items = nullptr;
    size_t count = 0;
    const char* operator[](size_t i) const { return items[i]; }
    const char* const* begin() const { return items; }
    const char* const* end() const { return items + count; }
};
template <size_t N>
constexpr Names names(const char* const (&items)[N]) {
    return {items, N};
}

// Where a row's value goes in TileSettings: at most one member set, none for a parameter the
// module reads elsewhere ("Background", the images, the slices' texts, "Restart GIFs").
struct SettingsField {
    double TileSettings::*number = nullptr;    // Float, Int
    int TileSettings::*index = nullptr;        // Option: the chosen entry
    bool TileSettings::*flag = nullptr;        // Bool, Event (fired this frame), Option (not the first entry)
    double SourceSettings::*source = nullptr;  // a per-source Float, in sources[letter]
    constexpr bool empty() const { return !number && !index && !flag && !source; }
};
constexpr SettingsField into(double TileSettings::*m) { SettingsField f; f.number = m; return f; }
constexpr SettingsField into(int TileSettings::*m) { SettingsField f; f.index = m; return f; }
constexpr SettingsField into(bool TileSettings::*m) { SettingsField f; f.flag = m; return f; }
constexpr SettingsField into(double SourceSettings::*m) { SettingsField f; f.source = m; return f; }

struct ParamRow {
    ParamId id;
    const char* group;  // on a per-source row "L" stands for the letter: "Source L"
    const char* name;   // "L Size", "Image L"
    ParamKind kind;
    float defaultValue = 0.0f;  // Float, Int; the entry of an Option; 0 or 1 for a Bool
    float minValue = 0.0f;      // Float, Int
    float maxValue = 1.0f;
    Names options;                   // Option: entries; File: extensions
    const char* defaultText = "";    // Text
    SettingsField field;
    bool effectOnly = false;  // the source module has no input video
    bool perSource = false;
};

// The rows, indexed by ParamId.
const ParamRow& paramRow(ParamId id);

// One parameter of a module's listing: a row, and for a per-source row its letter (0..3 for A..D).
struct Parameter {
    const ParamRow* row;
    int letter;  // -1 unless row->perSource
    std::string name;
    std::string group;
};

// A module's listing in order, its FFGL index the position: a run of per-source rows is listed
// letter by letter (A Size, A Rotate, .., B Size, ..).
const std::vector<Parameter>& parameters(bool effect);

// The listing index of a row (with its letter, ignored on other rows) in that module; -1 where
// the module lacks it.
int paramIndex(bool effect, ParamId id, int letter = 0);

// The name a module lists a row under: "Speed", "C Shift X", "Image B".
std::string paramName(ParamId id, int letter = 0);

// Stores a parameter's value, the float a host set, into the settings as the module reads it
// each frame: options clamped and rounded to an entry, toggles above one half. An event's value
// is 1 when it fired this frame. Nothing for a row without a field.
void storeValue(TileSettings& settings, const ParamRow& row, int letter, float value);

}  // namespace tmz
