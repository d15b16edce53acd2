// Command line of the host tool (CLI11 behind this header). Pure: no files are touched while
// parsing.
#pragma once

#include "host/encode/image.h"
#include "host/plan/loop_plan.h"
#include "host/support/numbers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tmzhost {

// Behind the tiles in formats without alpha (GIF, MP4).
constexpr Rgb kDefaultBackground{0x20, 0x20, 0x28};

// The frames, how they are drawn and the loop asked for (LoopRequest), and what the command line
// adds.
struct RenderOptions : LoopRequest {
    std::string out;                    // a folder of PNG frames, or loop.gif / .mp4 / .mov / .webm
    std::string codec;                  // --codec: "hapq" or "prores" for a .mov; empty: HAP
    std::vector<std::string> settings;  // "Name=value", in the order given
    std::string inputFile;              // picture fed to an effect; empty: the built-in pattern
    bool pattern = false;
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

// "#RRGGBB" (the '#' may be left out); false otherwise.
bool parseColour(const std::string& text, Rgb& out);

// The whole help: every command and option.
std::string usageText(const std::string& program);

}  // namespace tmzhost
