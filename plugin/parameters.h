// Every parameter of both modules as data: one row each, in listing order, with its group, name,
// kind, default, range or options and the TileSettings field its value goes to. The module's
// constructor lists the rows, its per-frame read stores them, TileSettings takes its defaults
// from them and the export host finds them by meaning (kSpeed) instead of by a name of its own.
// Plain data, no GL: the host links it with the motion maths.
//
// A new parameter the tile program reads, and what fails when a step is left out:
//   1. a row in parameters.cpp, in listing order, with into(&TileSettings::member) (or
//      readElsewhere() for one the module reads itself): without either it does not compile;
//   2. the member in TileSettings (plugin/motion.h): into() does not compile without it, and a
//      member no row fills fails uniform_tests (TileSettings built over poisoned memory);
//   3. a component in kLineComponents or kSourceComponents (plugin/tile_uniforms.cpp): its GLSL
//      name, how the shader takes it and how it is filled from the settings, in one line; the
//      shader's declaration and unpacking are made from that line;
//   4. its use in the GLSL (plugin/shaders/): without the component the program does not
//      compile (glsl_offline_check, every frame test); a component no GLSL reads fails
//      uniform_tests;
//   5. its row in README.md's parameter table, and the counts above it: ReadmeTable
//      (motion_tests) compares them with the rows.
// A ParamId is only for a row that code looks up by meaning (kSpeed); other rows say kNoId.
#pragma once

#include "ffgl/abi.h"
#include "plugin/motion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

// The rows code looks up by meaning, in listing order; each names exactly one row. A per-source
// row stands for four parameters, A..D.
enum ParamId {
    kNoId = -1,
    kDirection, kSpeed, kReset,
    kTiles, kLockAspect, kLinePos, kRowGap, kSpin,
    kPop, kPopSpeed, kPopFrom,
    kPattern, kStartFrom, kUseVideo, kBackground, kRestartGifs,
    kSize, kShiftX, kShiftY,  // per source
    kImage,                   // per source
    kArea, kSlices, kSetup,
    kParamIdCount
};

// A row's kind is the FFGL parameter type the module lists it with.
enum class ParamKind : uint32_t {
    Float = ffgl::kTypeStandard,
    Int = ffgl::kTypeInteger,
    Bool = ffgl::kTypeBoolean,
    Event = ffgl::kTypeEvent,
    Option = ffgl::kTypeOption,
    Text = ffgl::kTypeText,
    File = ffgl::kTypeFile,
};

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

// Where a row's value goes in TileSettings: one member, made by into(&TileSettings::member); or
// readElsewhere() for a parameter the module reads itself ("Background", "Restart GIFs"). There
// is no empty one to write by accident: `{}` does not compile.
struct SettingsField {
    double TileSettings::*number = nullptr;    // Float, Int
    int TileSettings::*index = nullptr;        // Option: the chosen entry
    bool TileSettings::*flag = nullptr;        // Bool, Event (fired this frame), Option (not the first entry)
    double SourceSettings::*source = nullptr;  // a per-source Float, in sources[letter]
    constexpr bool empty() const { return !number && !index && !flag && !source; }

private:
    // Provided, not defaulted: a defaulted one would leave this an aggregate, which `{}` makes.
    constexpr SettingsField() {}
    friend constexpr SettingsField into(double TileSettings::*m);
    friend constexpr SettingsField into(int TileSettings::*m);
    friend constexpr SettingsField into(bool TileSettings::*m);
    friend constexpr SettingsField into(double SourceSettings::*m);
    friend constexpr SettingsField readElsewhere();
};
constexpr SettingsField into(double TileSettings::*m) { SettingsField f; f.number = m; return f; }
constexpr SettingsField into(int TileSettings::*m) { SettingsField f; f.index = m; return f; }
constexpr SettingsField into(bool TileSettings::*m) { SettingsField f; f.flag = m; return f; }
constexpr SettingsField into(double SourceSettings::*m) { SettingsField f; f.source = m; return f; }
constexpr SettingsField readElsewhere() { return SettingsField(); }

struct ParamRow {
    ParamId id;         // kNoId unless code looks the row up by meaning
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

// The row a ParamId names.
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
