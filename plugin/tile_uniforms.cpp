#include "plugin/tile_uniforms.h"

#include "plugin/parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tmz {

namespace {

// An extent in slots or rows, never negative, never past the cap (NaN takes the cap).
float capped(double extent, int cap) {
    if (std::isnan(extent)) return static_cast<float>(cap);
    return static_cast<float>(std::clamp(extent, 0.0, static_cast<double>(cap)));
}

}  // namespace

// How far from its slot's centre, in slots, any tile's picture can colour a pixel: half the
// largest tile (`magnified` times its size) and kEdgeMargin of it, turned, plus its shift and
// kReachSpare. The fragment stage's cover test must stay inside it and the fade's pixels; the
// reach test renders against the capped reach to hold it so.
Reach reach(const TileSettings& s) {
    double largest = 0.0;
    double shifted = 0.0;
    bool rotated = std::fabs(s.spin) > 1e-4;
    for (const SourceSettings& src : s.sources) {
        largest = std::max(largest, src.size);
        shifted = std::max(shifted, src.size * std::max(std::fabs(src.shiftX), std::fabs(src.shiftY)));
        rotated = rotated || std::fabs(src.rotate) > 1e-3;
    }
    const double base = s.scale / (s.gap + 1.0);  // tile size in slots
    const double stretch = std::max(s.scaleX, s.scaleY);
    const double turn = rotated ? kTurnedReach : 1.0;
    const double rowGap = std::max(s.rowGap, static_cast<double>(paramRow(kRowGap).minValue));
    const auto extent = [&](double magnified) {
        return magnified * base * (0.5 + kEdgeMargin) * largest * stretch * turn + shifted * base + kReachSpare;
    };

    const double tile = extent(1.0);
    Reach r{};
    r.tileExtent = capped(tile, kMaxTileReach);
    r.rowExtent = capped(tile / rowGap, kMaxRowReach);
    if (s.pop) {
        const double popped = extent(s.popScale);
        r.popTileExtent = capped(popped, kMaxTileReach);
        r.popRowExtent = capped(popped / rowGap, kMaxRowReach);
    } else {
        r.popTileExtent = r.tileExtent;
        r.popRowExtent = r.rowExtent;
    }
    return r;
}

UniformInputs::UniformInputs(const MotionState& state, const TileSettings& s, const std::array<SlotInfo, 4>& sourceSlots,
                             const VideoInfo& video)
    : motion(state),
      settings(s),
      slots(sourceSlots),
      fromVideo{},
      videoAspect(video.height == 0 ? 1.0f : static_cast<float>(video.width) / static_cast<float>(video.height)),
      videoExtent(video.present ? pictureExtent(video.width, video.height, video.hardwareWidth, video.hardwareHeight)
                                : PictureExtent{}),
      reach(tmz::reach(s)) {
    for (size_t i = 0; i < 4; ++i)
        fromVideo[i] = video.present && (s.useVideo == kVideoAllTiles || s.useVideo == static_cast<int>(i) + 1);
}

namespace {

using In = UniformInputs;
constexpr GlslType Float = GlslType::Float;
constexpr GlslType Int = GlslType::Int;
constexpr GlslType Bool = GlslType::Bool;

float f(double v) { return static_cast<float>(v); }
float flag(bool on) { return on ? 1.0f : 0.0f; }
float pattern(const In& in, size_t position) { return f(patternSources(in.settings.pattern)[position]); }
float aspect(const In& in, size_t i) { return in.fromVideo[i] ? in.videoAspect : in.slots[i].aspect; }
bool shown(const In& in, size_t i) { return in.slots[i].hasTexture || in.fromVideo[i]; }

// Every component of the line with the parameter (or motion value) it carries, four to a vec4.
constexpr UniformComponent kLineComponents[] = {
    // "Pattern": the source id at each position
    {"patternSource[0]", Int, [](const In& in, size_t) { return pattern(in, 0); }},
    {"patternSource[1]", Int, [](const In& in, size_t) { return pattern(in, 1); }},
    {"patternSource[2]", Int, [](const In& in, size_t) { return pattern(in, 2); }},
    {"patternSource[3]", Int, [](const In& in, size_t) { return pattern(in, 3); }},
    // "Tiles", at least one slot
    {"tileCount", Float, [](const In& in, size_t) { return f(tileCount(in.settings.tiles)); }},
    // "Gap", between tiles, in tile sizes
    {"gap", Float, [](const In& in, size_t) { return f(in.settings.gap); }},
    {"patternLength", Int, [](const In& in, size_t) { return f(patternLength(in.settings.pattern)); }},
    // the pattern position of "Start From"
    {"startOffset", Float,
     [](const In& in, size_t) { return f(startOffset(in.settings.pattern, in.settings.startFrom)); }},
    {"scale", Float, [](const In& in, size_t) { return f(in.settings.scale); }},
    // "Scale X", "Scale Y"
    {"stretch.x", Float, [](const In& in, size_t) { return f(in.settings.scaleX); }},
    {"stretch.y", Float, [](const In& in, size_t) { return f(in.settings.scaleY); }},
    {"lockAspect", Bool, [](const In& in, size_t) { return flag(in.settings.lockAspect); }},
    // "Direction": 0 Left, 1 Right, 2 Up, 3 Down
    {"direction", Float, [](const In& in, size_t) { return f(std::clamp(in.settings.direction, 0, 3)); }},
    // slots the line has moved: the slide of "Speed" plus "Phase"
    {"moveOffset", Float, [](const In& in, size_t) { return f(moveOffset(in.motion, in.settings)); }},
    // "Line Pos", -1..1 across the area
    {"linePos", Float, [](const In& in, size_t) { return f(in.settings.linePos); }},
    // radians turned so far by "Spin"
    {"spinAngle", Float, [](const In& in, size_t) { return f(in.motion.spinAngle); }},
    {"rowCount", Int, [](const In& in, size_t) { return f(rowCount(in.settings.rows)); }},
    // "Row Gap", centre to centre, in slots
    {"rowGap", Float, [](const In& in, size_t) { return f(in.settings.rowGap); }},
    // odd rows run the other way
    {"alternate", Bool, [](const In& in, size_t) { return flag(in.settings.alternate); }},
    {"removeBlack", Bool, [](const In& in, size_t) { return flag(in.settings.removeBlack); }},
    {"popOn", Bool, [](const In& in, size_t) { return flag(in.settings.pop); }},
    {"popScale", Float, [](const In& in, size_t) { return f(in.settings.popScale); }},
    // the magnifier's place, in slots from the line start ("Pop Speed", "Pop From")
    {"popPosition", Float, [](const In& in, size_t) { return f(popPosition(in.motion, in.settings)); }},
    {"straightAlpha", Bool, [](const In& in, size_t) { return flag(in.settings.straightAlpha); }},
    // the part of the input texture that holds the picture
    {"videoExtent.x", Float, [](const In& in, size_t) { return in.videoExtent.u; }},
    {"videoExtent.y", Float, [](const In& in, size_t) { return in.videoExtent.v; }},
    // "Fit Direction", which only turns slices
    {"fitDirection", Bool,
     [](const In& in, size_t) { return flag(in.settings.fitDirection && in.settings.eachSlice); }},
    // how far a tile reaches, in slots and in rows, and the same near the magnifier
    {"tileExtent", Float, [](const In& in, size_t) { return in.reach.tileExtent; }},
    {"rowExtent", Float, [](const In& in, size_t) { return in.reach.rowExtent; }},
    {"popTileExtent", Float, [](const In& in, size_t) { return in.reach.popTileExtent; }},
    {"popRowExtent", Float, [](const In& in, size_t) { return in.reach.popRowExtent; }},
};

// Every component of a source: the fields of the GLSL Source.
constexpr UniformComponent kSourceComponents[] = {
    // "<L> Size"
    {"size", Float, [](const In& in, size_t i) { return f(in.settings.sources[i].size); }},
    // "<L> Rotate", in radians
    {"rotation", Float,
     [](const In& in, size_t i) { return f(in.settings.sources[i].rotate) * static_cast<float>(kPi) / 180.0f; }},
    // "<L> Shift X", "<L> Shift Y", in tile sizes
    {"shift.x", Float, [](const In& in, size_t i) { return f(in.settings.sources[i].shiftX); }},
    {"shift.y", Float, [](const In& in, size_t i) { return f(in.settings.sources[i].shiftY); }},
    // has a picture to show: an image or the video
    {"shown", Bool, [](const In& in, size_t i) { return flag(shown(in, i)); }},
    // the picture's width / height (1 for the placeholder badge)
    {"aspect", Float, [](const In& in, size_t i) { return shown(in, i) ? std::max(aspect(in, i), 1e-3f) : 1.0f; }},
    // "Use Video" puts the input here
    {"fromVideo", Bool, [](const In& in, size_t i) { return flag(in.fromVideo[i]); }},
};

constexpr bool everyComponentFilled() {
    for (const UniformComponent& c : kLineComponents)
        if (c.fill == nullptr || c.name == nullptr) return false;
    for (const UniformComponent& c : kSourceComponents)
        if (c.fill == nullptr || c.name == nullptr) return false;
    return true;
}
static_assert(everyComponentFilled(), "a component without its fill");

// One block: the components of each of `copies` in turn, each padded to whole vec4s.
void fillBlock(std::vector<float>& block, Components components, size_t copies, const In& in) {
    const size_t stride = 4 * components.vec4s();
    block.resize(stride * copies);
    for (size_t copy = 0; copy < copies; ++copy) {
        float* at = block.data() + copy * stride;
        for (size_t k = 0; k < stride; ++k) at[k] = k < components.count ? components.items[k].fill(in, copy) : 0.0f;
    }
}

// The GLSL value a component is part of: "stretch" for "stretch.x", "patternSource" for
// "patternSource[2]".
std::string valueOf(const std::string& name) { return name.substr(0, name.find_first_of(".[")); }

// One declaration for each value, in the order of the table: a part makes a vec2, an element an
// array as long as its highest index.
std::string declarations(Components components, const char* indent) {
    std::vector<std::string> values;
    std::vector<std::string> types;
    std::vector<int> lengths;
    for (const UniformComponent& c : components) {
        const std::string name = c.name;
        const std::string value = valueOf(name);
        const auto found = std::find(values.begin(), values.end(), value);
        const size_t at = static_cast<size_t>(found - values.begin());
        if (found == values.end()) {
            values.push_back(value);
            types.push_back(c.type == Int ? "int" : c.type == Bool ? "bool" : "float");
            lengths.push_back(0);
        }
        if (name.size() > value.size() && name[value.size()] == '.') types[at] = "vec2";
        if (name.size() > value.size() && name[value.size()] == '[')
            lengths[at] = std::max(lengths[at], std::stoi(name.substr(value.size() + 1)) + 1);
    }
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += indent + types[i] + " " + values[i] + (lengths[i] > 0 ? "[" + std::to_string(lengths[i]) + "]" : "") +
               ";\n";
    return out;
}

// `target = <component k of the block>;`, taken as the component's type says.
std::string unpack(const std::string& target, const UniformComponent& c, const std::string& vec4, size_t k) {
    const std::string read = vec4 + "." + "xyzw"[k % 4];
    const std::string value = c.type == Int ? "int(" + read + " + 0.5)" : c.type == Bool ? read + " > 0.5" : read;
    return "    " + target + " = " + value + ";\n";
}

}  // namespace

Components lineComponents() { return {kLineComponents, std::size(kLineComponents)}; }
Components sourceComponents() { return {kSourceComponents, std::size(kSourceComponents)}; }

float TileUniforms::value(const std::string& name, size_t source) const {
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Components shared = lineComponents();
    for (size_t k = 0; k < shared.count; ++k)
        if (name == shared.items[k].name) return k < line.size() ? line[k] : none;
    const Components each = sourceComponents();
    const size_t at = source * 4 * each.vec4s();
    for (size_t k = 0; k < each.count; ++k)
        if (name == each.items[k].name) return at + k < sources.size() ? sources[at + k] : none;
    return none;
}

void fillTileUniforms(TileUniforms& u, const UniformInputs& in) {
    fillBlock(u.line, lineComponents(), 1, in);
    fillBlock(u.sources, sourceComponents(), 4, in);
}

TileUniforms tileUniforms(const MotionState& state, const TileSettings& settings, const std::array<SlotInfo, 4>& slots,
                          const VideoInfo& video) {
    TileUniforms u;
    fillTileUniforms(u, UniformInputs(state, settings, slots, video));
    return u;
}

std::string tileUniformGlsl() {
    const Components line = lineComponents();
    const Components each = sourceComponents();
    const std::string perSource = std::to_string(each.vec4s());
    std::string out = "// Made from the component tables of plugin/tile_uniforms.cpp.\n";
    out += "uniform vec4 uLine[" + std::to_string(line.vec4s()) + "];\n";
    out += "uniform vec4 uSource[" + std::to_string(4 * each.vec4s()) + "];\n\n";
    out += declarations(line, "");
    out += "\nvoid unpackUniforms()\n{\n";
    for (size_t k = 0; k < line.count; ++k)
        out += unpack(line.items[k].name, line.items[k], "uLine[" + std::to_string(k / 4) + "]", k);
    out += "}\n\nstruct Source {\n" + declarations(each, "    ") + "};\n\n";
    out += "Source source(int id)\n{\n    Source s;\n";
    for (size_t k = 0; k < each.count; ++k)
        out += unpack(std::string("s.") + each.items[k].name, each.items[k],
                      "uSource[" + perSource + " * id + " + std::to_string(k / 4) + "]", k);
    out += "    return s;\n}\n\n";
    return out;
}

}  // namespace tmz
