#include "plugin/shaders.h"

namespace tmz {
namespace glsl {

const char* const kVersionLine = "#version 410 core\n";

std::string assemble(const char* stage) { return std::string(kVersionLine) + stage; }

std::string assembleTileStage(const char* stage) {
    return std::string(kVersionLine) + kPrelude + kTileFrame + stage;
}

std::vector<AssembledSource> allSources() {
    return {
        {"copy.vert", assemble(kFullscreenVertex)},
        {"copy.frag", assemble(kCopyFragment)},
        {"logotrain.vert", assembleTileStage(kTileVertex)},
        {"logotrain.frag", assembleTileStage(kTileFragment)},
    };
}

}  // namespace glsl
}  // namespace tmz
