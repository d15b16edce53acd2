// The tile line's motion as plain numbers: no GL, so the maths is tested directly.
// Logotrain::render reads its parameters into TileSettings once a frame, advances a MotionState
// and packs both into the tile program's uniforms (plugin/tile_uniforms.h).
#pragma once

#include "plugin/clamp_round.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tmz {

constexpr double kPi = 3.14159265358979323846;

// Slide wrap in slots: the least common multiple of the pattern lengths 1, 2, 3 and 4, so a wrap
// never changes which source a slot shows.
constexpr double kSlideWrap = 12.0;
constexpr int kMaxTiles = 64;
constexpr int kMaxRows = 24;

// Motion values sit on a grid of 1 / kMotionGrid of a slot, a sweep or a turn: far below a pixel,
// yet the same instant reached through different roundings lands on the same value, and a value a
// hair short of a whole period is its start, so a loop of whole periods closes byte for byte.
constexpr double kMotionGrid = 1048576.0;

enum Direction { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
enum PopFrom { kStartToEnd = 0, kEndToStart = 1, kBounce = 2 };
enum UseVideo { kVideoOff = 0, kVideoAllTiles = 5 };  // 1..4: as source A..D

// One source's settings ("<L> Size" ..); TileSettings sets them.
struct SourceSettings {
    double size;
    double rotate;  // degrees
    double shiftX;
    double shiftY;
};

// One frame's parameter values, as the host left them (not clamped to their ranges). A new one
// holds every parameter's default, from the parameter table (plugin/parameters.cpp).
struct TileSettings {
    TileSettings();

    int direction;
    double speed;
    double phase;
    bool reset;
    double tiles;
    double gap;
    double scale;
    double scaleX;
    double scaleY;
    bool lockAspect;
    double linePos;
    double rows;
    double rowGap;
    bool alternate;
    double spin;  // degrees per second
    bool fitDirection;
    bool pop;
    double popScale;
    double popSpeed;  // sweeps per second
    int popFrom;
    int pattern;
    int startFrom;
    int useVideo;
    bool straightAlpha;
    bool removeBlack;
    bool eachSlice;
    std::array<SourceSettings, 4> sources;
};

// A value moving at a steady rate, computed from the time rather than summed frame by frame:
// from `since` on it is `from` + `rate` x (t - since).
struct Track {
    double since = 0.0;   // timeline seconds where the current rate began
    double from = 0.0;    // the value there
    double rate = 0.0;    // per second
    double period = 0.0;  // the value wraps here
    double at(double time) const { return from + rate * (time - since); }
};

// Survives DeInitGL/InitGL; starts at 0 with the instance.
struct MotionState {
    double time = 0.0;  // the timeline's time of the last frame
    Track slide;        // slots
    Track pop;          // sweep phase
    Track spin;         // turns
    double slideOffset = 0.0;  // slots travelled, in [0, slidePeriod)
    double popPhase = 0.0;     // in [0, 2)
    double spinAngle = 0.0;    // radians, in (-2pi, 2pi)
};

// Counts as the program sees them: halves away from zero, then clamped (1..64, 1..24).
int tileCount(double tiles);
int rowCount(double rows);

// The source id at each of the four pattern positions, and the pattern's length.
const std::array<int, 4>& patternSources(int pattern);
int patternLength(int pattern);
// The first pattern position showing `startFrom`; 0 when the pattern lacks it.
int startOffset(int pattern, int startFrom);

// Slots a second the line slides, signed: "Speed" 100 moves it a quarter of its "Tiles" slots a second.
double slideSpeed(const TileSettings& settings);

// Slots after which the line shows the same picture again: the pattern's length, or less when
// the sources it repeats look alike (the input video in every tile, each at the same size,
// turn and shift). `videoInput`: the effect's input video is there.
int slidePeriod(const TileSettings& settings, bool videoInput);

// The motion at `time` on the timeline (seconds, never going back in a module): "Reset", slide,
// spin and the Pop phase. Values come from the time itself and sit on a fine grid, so the same
// time gives the same picture, and a whole number of periods gives the picture of time 0.
void advanceMotion(MotionState& state, const TileSettings& settings, double time, bool videoInput);

// The line's offset in slots: slide in the chosen sense plus "Phase" (kept within one wrap).
double moveOffset(const MotionState& state, const TileSettings& settings);
// Sweep progress 0..1 for the "Pop From" mode, and the magnifier's slot position.
double popProgress(const MotionState& state, int popFrom);
double popPosition(const MotionState& state, const TileSettings& settings);

}  // namespace tmz
