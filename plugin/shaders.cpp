#include "plugin/shaders.h"

#include "plugin/tile_uniforms.h"

namespace tmz {
namespace glsl {

const char* const kVersionLine = "#version 410 core\n";

std::string assemble(const char* stage) { return std::string(kVersionLine) + stage; }

// The reach caps as the CPU keeps to them: the covering mask of the fragment stage is sized by them.
std::string tileConstants() {
    return "const int kMaxTileReach = " + std::to_string(kMaxTileReach) + ";\nconst int kMaxRowReach = " +
           std::to_string(kMaxRowReach) + ";\n";
}

std::string assembleTileStage(const char* stage) {
    return std::string(kVersionLine) + kPrelude + tileConstants() + tileUniformGlsl() + kTileFrame + stage;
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
