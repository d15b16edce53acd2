#include "plugin/shaders.h"

#include "plugin/tile_uniforms.h"

#include <iomanip>
#include <sstream>

namespace tmz {
namespace glsl {

const char* const kVersionLine = "#version 410 core\n";

std::string assemble(const char* stage) { return std::string(kVersionLine) + stage; }

// The reach caps as the CPU keeps to them (the covering mask of the fragment stage is sized by
// them), and the edge margin the CPU's reach allows for.
std::string tileConstants() {
    std::ostringstream margin;
    margin << std::setprecision(9) << kEdgeMargin;
    return "const int kMaxTileReach = " + std::to_string(kMaxTileReach) + ";\nconst int kMaxRowReach = " +
           std::to_string(kMaxRowReach) + ";\nconst float kEdgeMargin = " + margin.str() + ";\n";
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
