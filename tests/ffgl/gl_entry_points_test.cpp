// The module's calls into OpenGL against TMZ_GL_ENTRY_POINTS, the list it checks at start-up:
// every function above 1.1 that the code calls is on the list, and the list holds nothing the
// code no longer calls.
#include "ffgl/gl_entry_points.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// GL 1.1 functions, which every context has and the module links directly. Add one here only
// after checking it is in 1.1; anything newer belongs on the list.
const std::set<std::string> kGl11 = {
    "glBindTexture", "glBlendFunc",  "glClear",      "glClearColor",  "glDeleteTextures", "glDisable",
    "glDrawArrays",  "glEnable",     "glFinish",     "glFlush",       "glGenTextures",    "glGetError",
    "glGetFloatv",   "glGetIntegerv", "glGetString", "glIsEnabled",   "glPixelStorei",    "glReadPixels",
    "glScissor",     "glTexImage2D", "glTexParameteri", "glTexSubImage2D", "glViewport",
};

std::set<std::string> listed() {
#define TMZ_GL_NAME(name) #name,
    return {TMZ_GL_ENTRY_POINTS(TMZ_GL_NAME)};
#undef TMZ_GL_NAME
}

// The text without comments, which name GL functions too.
std::string code(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), ""), std::regex("//[^\n]*"),
                              "");
}

// Every gl...( call in the rooms the module is built from (the vendored decoder aside), with a
// file that makes it.
std::map<std::string, std::string> calls() {
    std::map<std::string, std::string> found;
    static const std::regex call(R"(\b(gl[A-Z]\w*)\s*\()");
    for (const char* room : {"plugin", "gl", "assets", "slices", "ffgl"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(TMZ_SOURCE_DIR) / room)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            if (path.parent_path().filename() == "stb") continue;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string source = code(text.str());
            for (std::sregex_iterator c(source.begin(), source.end(), call), end; c != end; ++c)
                found.emplace((*c)[1], fs::relative(path, TMZ_SOURCE_DIR).generic_string());
        }
    }
    return found;
}

TEST(GlEntryPoints, TheCheckedListIsWhatTheCodeCalls) {
    const std::set<std::string> list = listed();
    const std::map<std::string, std::string> called = calls();
    ASSERT_GT(called.size(), 20u) << "no sources under " << TMZ_SOURCE_DIR;
    for (const auto& [name, file] : called)
        EXPECT_TRUE(list.count(name) == 1 || kGl11.count(name) == 1)
            << file << " calls " << name << ", which is neither on TMZ_GL_ENTRY_POINTS nor in GL 1.1";
    for (const std::string& name : list) {
        EXPECT_EQ(called.count(name), 1u) << name << " is checked at start-up but never called";
        EXPECT_EQ(kGl11.count(name), 0u) << name << " is GL 1.1: it needs no check";
    }
}

}  // namespace
