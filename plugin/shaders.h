// The plugin's GLSL, embedded at build time from plugin/shaders/.
#pragma once

#include <string>
#include <vector>

namespace tmz {
namespace glsl {

extern const char* const kVersionLine;  // "#version 410 core\n"
extern const char* const kFullscreenVertex;
extern const char* const kCopyFragment;
extern const char* const kPrelude;
extern const char* const kTileFrame;
extern const char* const kTileVertex;
extern const char* const kTileFragment;

// Version line + stage.
std::string assemble(const char* stage);
// A stage of the tile program: version line + shared prelude + the constants it shares with the
// C++ (tileConstants) + its uniforms (tileUniformGlsl) + the tile frame both stages include +
// stage.
std::string tileConstants();
std::string assembleTileStage(const char* stage);

struct AssembledSource {
    std::string name;   // file name with the stage's extension (.vert/.frag)
    std::string text;
};
// Every source the plugin hands to GL, exactly as assembled.
std::vector<AssembledSource> allSources();

}  // namespace glsl
}  // namespace tmz
