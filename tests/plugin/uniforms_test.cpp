// The tile program's GLSL against kTileUniformFields: every uniform declared as the table lays it
// out, and every packed component unpacked exactly once, into the value the table names, at the
// top of the GLSL (unpackUniforms and source()).
#include "plugin/shaders.h"
#include "plugin/tile_uniforms.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace tmz;

namespace {

// The text without its // comments, which name uniforms too.
std::string code(const std::string& text) { return std::regex_replace(text, std::regex("//[^\n]*"), ""); }

// The body of the function whose signature is `signature`, braces excluded.
std::string body(const std::string& text, const std::string& signature) {
    const size_t at = text.find(signature);
    if (at == std::string::npos) return {};
    const size_t open = text.find('{', at);
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
    }
    return {};
}

const UniformField* field(const std::string& name) {
    for (const UniformField& f : kTileUniformFields)
        if (name == f.name) return &f;
    return nullptr;
}

// Reads of a packed uniform: uLine.x, uScale.yz, uSrcA[id].zw, uPat[i], uFit.
const std::regex kRead(R"(\b(u[A-Z]\w*)(\[\w+\])?(\.([xyzw]+))?)");

using Unpacked = std::map<std::pair<std::string, int>, std::vector<std::string>>;  // (uniform, component) -> values

// Each statement `value = ... u<Name>.<swizzle> ...;` of the unpacking: the k-th swizzle letter
// goes to component k of a vector value, a lone letter to the value itself; uPat[i] in a loop
// over i gives component i to value[i]. A Source field (s.size) counts under its own name.
Unpacked unpackedBy(const std::string& code) {
    Unpacked out;
    static const std::regex assignment(R"(([A-Za-z_][\w.\[\]]*)\s*=([^=][^;]*);)");
    for (std::sregex_iterator it(code.begin(), code.end(), assignment), end; it != end; ++it) {
        std::string value = (*it)[1];
        if (value.rfind("s.", 0) == 0) value = value.substr(2);
        const std::string rhs = (*it)[2];
        for (std::sregex_iterator r(rhs.begin(), rhs.end(), kRead); r != end; ++r) {
            const UniformField* f = field((*r)[1]);
            if (f == nullptr) continue;
            const std::string swizzle = (*r)[4];
            if (!swizzle.empty()) {
                for (size_t k = 0; k < swizzle.size(); ++k) {
                    const int component = static_cast<int>(std::string("xyzw").find(swizzle[k]));
                    out[{f->name, component}].push_back(swizzle.size() == 1 ? value
                                                                            : value + "." + "xyzw"[k]);
                }
            } else if (f->width == 1) {
                out[{f->name, 0}].push_back(value);
            } else if ((*r)[2].matched && f->count == 1) {
                const std::string index = (*r)[2];  // "[i]"
                const size_t at = value.find(index);
                for (int component = 0; component < 4; ++component)
                    out[{f->name, component}].push_back(
                        at == std::string::npos ? value
                                                : value.substr(0, at) + "[" + std::to_string(component) + "]");
            } else {
                out[{f->name, -1}].push_back(value);  // a whole vec4: not unpacked by name
            }
        }
    }
    return out;
}

size_t reads(const std::string& text, const std::string& uniform) {
    size_t n = 0;
    for (std::sregex_iterator r(text.begin(), text.end(), kRead), end; r != end; ++r)
        if ((*r)[1] == uniform) ++n;
    return n;
}

TEST(TileUniforms, DeclaredAsTheTableLaysThemOut) {
    const std::string frame = code(glsl::kTileFrame);
    static const std::regex declaration(R"(uniform\s+(float|vec4)\s+(u\w+)(\[(\d+)\])?\s*;)");
    std::vector<std::string> declared;
    for (std::sregex_iterator d(frame.begin(), frame.end(), declaration), end; d != end; ++d) {
        const UniformField* f = field((*d)[2]);
        ASSERT_NE(f, nullptr) << "declared but not in the table: " << (*d)[2];
        EXPECT_EQ((*d)[1] == "vec4" ? 4 : 1, f->width) << f->name;
        EXPECT_EQ((*d)[4].matched ? std::stoi((*d)[4]) : 1, f->count) << f->name;
        declared.push_back(f->name);
    }
    EXPECT_EQ(declared.size(), kTileUniformCount);
}

TEST(TileUniforms, EachComponentUnpackedOnceIntoItsName) {
    const std::string frame = code(glsl::kTileFrame);
    const std::string unpacking = body(frame, "void unpackUniforms()") + body(frame, "Source source(int id)");
    ASSERT_FALSE(unpacking.empty());
    const Unpacked unpacked = unpackedBy(unpacking);
    for (const UniformField& f : kTileUniformFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(unpacked.count({f.name, -1}), 0u) << "read whole";
        for (int k = 0; k < f.width; ++k) {
            const auto found = unpacked.find({f.name, k});
            const std::vector<std::string> values =
                found == unpacked.end() ? std::vector<std::string>{} : found->second;
            const std::string want = f.unpacked[static_cast<size_t>(k)];
            if (want.empty()) {
                EXPECT_TRUE(values.empty()) << "component " << k << " is unused but read into " << values.front();
            } else {
                EXPECT_EQ(values, std::vector<std::string>{want}) << "component " << k;
            }
        }
    }
    // Nowhere else: the stages work with the unpacked names only.
    const std::string everything = frame + code(glsl::kTileVertex) + code(glsl::kTileFragment);
    for (const UniformField& f : kTileUniformFields)
        EXPECT_EQ(reads(everything, f.name), reads(unpacking, f.name) + 1) << f.name << " read outside the unpacking";
}

// The caps reach the GLSL from the C++ constants, and only from there.
TEST(TileUniforms, ReachCapsComeFromTheCpp) {
    const std::string source = glsl::assembleTileStage(glsl::kTileFragment);
    EXPECT_NE(source.find("const int kMaxTileReach = " + std::to_string(kMaxTileReach) + ";"), std::string::npos);
    EXPECT_NE(source.find("const int kMaxRowReach = " + std::to_string(kMaxRowReach) + ";"), std::string::npos);
    for (const char* file : {glsl::kTileFrame, glsl::kTileVertex, glsl::kTileFragment})
        EXPECT_EQ(std::string(file).find("const int kMax"), std::string::npos);
}

}  // namespace
