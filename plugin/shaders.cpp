#include "plugin/shaders.h"

namespace tmz {
namespace glsl {

const char* const kVersionLine = "#version 410 core\n";

std::string assemble(const char* stage) { return std::string(kVersionLine) + stage; }

std::string assembleWithPrelude(const char* stage) { return std::string(kVersionLine) + kPrelude + stage; }

std::vector<AssembledSource> allSources() {
    return {
        {"copy.vert", assemble(kFullscreenVertex)},
        {"copy.frag", assemble(kCopyFragment)},
        {"logotrain.vert", assemble(kTileVertex)},
        {"logotrain.frag", assembleWithPrelude(kTileFragment)},
    };
}

}  // namespace glsl
}  // namespace tmz
