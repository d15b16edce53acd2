// Writes the assembled GLSL sources (exactly what the plugin hands to GL) into a folder.
#include "plugin/shaders.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& source : tmz::glsl::allSources()) {
        std::ofstream out(std::string(argv[1]) + "/" + source.name, std::ios::binary);
        out << source.text;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", source.name.c_str());
            return 1;
        }
    }
    return 0;
}
