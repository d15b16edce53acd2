// Command line of the host tool. Pure: no files are touched while parsing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmzhost {

struct RenderOptions {
    std::string outDir;
    uint32_t width = 640;
    uint32_t height = 360;
    uint32_t frames = 1;
    double fps = 60.0;
    std::vector<std::string> settings;  // "Name=value", in the order given
    std::string inputFile;              // PNG fed to an effect; empty: the built-in pattern
    bool pattern = false;
    uint32_t hardwareWidth = 0;         // 0: texture as large as the picture
    uint32_t hardwareHeight = 0;
    std::string prefix = "frame";
    std::string documentsDir;           // stands in for the user's Documents folder; empty: theirs
};

enum class Command { Help, Info, Render };

struct Arguments {
    Command command = Command::Help;
    std::string module;
    RenderOptions render;
};

// Parses the arguments after the program name. False with a message on a usage error.
bool parseArguments(const std::vector<std::string>& args, Arguments& out, std::string& error);

// "NAME=value" split at the first '='; false without one or with an empty name.
bool splitSetting(const std::string& setting, std::string& name, std::string& value);

std::string usageText(const std::string& program);

}  // namespace tmzhost
