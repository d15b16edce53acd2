// Command line of the host tool (CLI11 behind this header). Pure: no files are touched while
// parsing.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tmzhost {

// Behind the tiles in formats without alpha (GIF, MP4).
constexpr Rgb kDefaultBackground{0x20, 0x20, 0x28};

struct RenderOptions {
    std::string out;                    // a folder of PNG frames, or loop.gif / .mp4 / .mov / .webm
    std::string codec;                  // --codec: "prores" for a .mov; empty: HAP
    uint32_t width = 640;
    uint32_t height = 360;
    uint32_t frames = 1;
    double seconds = 0.0;               // the loop length asked for with --seconds; 0: by --frames
    bool autoSeconds = false;           // --seconds auto: the settings' own loop, found once the module is described
    double fps = 60.0;
    bool fpsGiven = false;              // --fps given; a GIF without it plays at the planner's rate
    bool allowMissing = false;          // --allow-missing: a picture the module cannot load shows as a badge
    double warmupSeconds = 0.0;         // at least this long at time 0 before the first frame
    double readyTimeoutSeconds = 60.0;  // longest wait for the module to load what it was given
    double testFrameDelaySeconds = 0.0; // tests only: a pause before each frame after the first
    std::vector<std::string> settings;  // "Name=value", in the order given
    std::string inputFile;              // picture fed to an effect; empty: the built-in pattern
    bool pattern = false;
    uint32_t hardwareWidth = 0;         // 0: texture as large as the picture
    uint32_t hardwareHeight = 0;
    std::string prefix = "frame";
    std::string documentsDir;           // stands in for the user's Documents folder; empty: theirs
    Rgb background = kDefaultBackground;
};

enum class Command { Help, Info, Render };

struct Arguments {
    Command command = Command::Help;
    std::string module;
    RenderOptions render;
    std::string helpText;  // for Command::Help: the help of the command it was asked for
};

// Parses the arguments after the program name. False with a one-line message on a usage error.
bool parseArguments(const std::vector<std::string>& args, Arguments& out, std::string& error,
                    const std::string& program = "logotrain-host");

// A finite number written in decimal: an optional sign, digits with an optional point, an
// optional exponent ("-2.5", ".5", "1e-3"). No hex, inf, nan, spaces or anything after it, all of
// which strtod would take.
bool parseDecimal(const std::string& text, double& out);

// "NAME=value" split at the first '='; false without one or with an empty name.
bool splitSetting(const std::string& setting, std::string& name, std::string& value);

// "#RRGGBB" (the '#' may be left out); false otherwise.
bool parseColour(const std::string& text, Rgb& out);

// The whole help: every command and option.
std::string usageText(const std::string& program);

}  // namespace tmzhost
