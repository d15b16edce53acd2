#include "host/plan/loop_plan.h"
#include "host/support/numbers.h"

#include "assets/animation_rules.h"
#include "host/plan/gif_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace tmzhost {

namespace {

// Up to three decimals, without trailing zeros: 8, 2.667, 0.35.
std::string number(double v) { return numberText(v, 3); }

std::string seconds(double v) { return number(v) + " s"; }

std::string quoted(tmz::ParamId id, const std::string& value) { return "\"" + tmz::paramName(id) + "\" " + value; }

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string listed(const std::vector<std::string>& items, const char* last) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i)
        s += (i == 0 ? "" : i + 1 == items.size() ? std::string(" ") + last + " " : ", ") + items[i];
    return s;
}

std::string frameCount(uint32_t frames, double fps) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " at " + number(fps) + " fps";
}

}  // namespace

LoopSettings loopSettings(const ModuleInfo& info, const std::vector<ParamValue>& values) {
    LoopSettings out;
    out.videoInput = !info.capMaxInputs.failed && info.capMaxInputs.value > 0;
    // The module's own rows, found in its listing by name; values are floats as it stores them.
    for (const tmz::Parameter& p : tmz::parameters(out.videoInput)) {
        const int index = info.findParam(p.name);
        if (index < 0) continue;
        const ParamInfo& entry = info.params[static_cast<size_t>(index)];
        const ParamValue* given = nullptr;
        for (const ParamValue& v : values)
            if (v.index == entry.index) given = &v;
        if (p.row->id == tmz::kImage) {
            out.images[static_cast<size_t>(p.letter)] =
                given != nullptr && given->isText ? given->text : entry.defaultText.value;
            continue;
        }
        if (entry.isText()) continue;
        tmz::storeValue(out.tiles, *p.row, p.letter,
                        given != nullptr && !given->isText ? given->number : entry.defaultValue);
    }
    return out;
}

LoopPlan planLoop(const LoopSettings& settings, double fps, tmz::OutputSize size) {
    LoopPlan plan;
    const std::array<bool, 4> shown = tmz::sourcesShown(settings.tiles, settings.videoInput);
    for (size_t i = 0; i < 4; ++i) {
        if (!shown[i] || settings.images[i].empty()) continue;
        plan.animationSeconds[i] = static_cast<double>(animationMs(settings.images[i])) / 1000.0;
    }
    plan.periods = tmz::loopPeriods(settings.tiles, plan.animationSeconds, settings.videoInput, size);
    plan.loop = tmz::shortestLoop(plan.periods, fps);
    return plan;
}

std::string describePeriod(const tmz::Period& p, const LoopSettings& settings) {
    const tmz::TileSettings& t = settings.tiles;
    const auto option = [](tmz::ParamId id, int entry) {
        return std::string(tmz::paramRow(id).options[static_cast<size_t>(entry)]);
    };
    const std::string every = " every " + seconds(p.seconds) + " (";
    switch (p.param) {
        case tmz::kSpeed:
            return "slide" + every + quoted(tmz::kSpeed, number(t.speed)) + ", " +
                   quoted(tmz::kTiles, std::to_string(tmz::tileCount(t.tiles))) + ", " +
                   quoted(tmz::kPattern, option(tmz::kPattern, t.pattern)) + ")";
        case tmz::kPopSpeed:
            return "Pop" + every + quoted(tmz::kPopSpeed, number(t.popSpeed)) + ", " +
                   quoted(tmz::kPopFrom, option(tmz::kPopFrom, t.popFrom)) + ")";
        case tmz::kSpin:
            return "spin" + every + quoted(tmz::kSpin, number(t.spin)) + ")";
        default:
            return "animation" + every + "\"" + p.setting + "\" " +
                   fileName(settings.images[static_cast<size_t>(p.letter)]) + ")";
    }
}

namespace {

// A motion's setting and the steps a suggestion moves it by.
struct Knob {
    tmz::ParamId param;
    double step;
};
constexpr Knob kKnobs[] = {{tmz::kSpeed, 1.0}, {tmz::kPopSpeed, 0.01}, {tmz::kSpin, 1.0}};

const Knob* knobOf(const tmz::Period& p) {
    for (const Knob& knob : kKnobs)
        if (knob.param == p.param) return &knob;
    return nullptr;  // an animation's file: nothing to suggest
}

// Plans settings as the module would hold them: a suggestion is checked like any export.
struct Planner {
    const LoopSettings& settings;
    const LoopPlan& plan;
    double fps;
    tmz::OutputSize size;

    bool loops(const tmz::TileSettings& t, const tmz::Period* only = nullptr) const {
        std::vector<tmz::Period> periods = tmz::loopPeriods(t, plan.animationSeconds, settings.videoInput, size);
        if (only != nullptr) {
            const auto other = [&](const tmz::Period& p) { return p.param != only->param; };
            periods.erase(std::remove_if(periods.begin(), periods.end(), other), periods.end());
        }
        return tmz::shortestLoop(periods, fps).frames != 0;
    }

    // Up to `want` values a whole number of steps from the knob's value, going one way
    // (`sense`), nearest first, with which `t` loops (or, with `only`, that one motion does).
    // Never through 0, which would stop the motion or turn it round, nor out of the listed range.
    std::vector<double> values(const tmz::TileSettings& from, const Knob& knob, double sense, size_t want,
                               const tmz::Period* only = nullptr) const {
        const tmz::ParamRow& row = tmz::paramRow(knob.param);
        double tmz::TileSettings::*field = row.field.number;
        tmz::TileSettings t = from;
        const double current = t.*field;
        const double steps = current / knob.step;  // off the steps, the nearest step counts
        const double start = (sense < 0 ? std::ceil(steps - 1e-9) : std::floor(steps + 1e-9)) * knob.step;
        std::vector<double> found;
        for (int k = 1; k <= 400 && found.size() < want; ++k) {
            const double value = start + sense * k * knob.step;
            if (value * current <= 0.0 || value < row.minValue || value > row.maxValue) break;
            t.*field = static_cast<float>(value);  // as the module stores it
            if (loops(t, only)) found.push_back(value);
        }
        return found;
    }
};

std::string setTo(const Knob& knob, double value) { return quoted(knob.param, number(value)); }

// When no one setting mends it: a blamed setting at a value that loops on its own, with another
// moving setting at a value that then makes everything loop, as " (... would loop)"; "" if none.
std::string pairThatLoops(const Planner& planner, const std::vector<tmz::Period>& blame) {
    const tmz::TileSettings& t = planner.settings.tiles;
    for (const tmz::Period& blamed : blame) {
        const Knob* first = knobOf(blamed);
        if (first == nullptr) continue;
        for (const tmz::Period& other : planner.plan.periods) {
            const Knob* second = knobOf(other);
            if (second == nullptr || second == first) continue;
            for (const double sa : {-1.0, 1.0}) {
                for (const double va : planner.values(t, *first, sa, 3, &blamed)) {
                    tmz::TileSettings both = t;
                    both.*tmz::paramRow(first->param).field.number = static_cast<float>(va);
                    for (const double sb : {-1.0, 1.0}) {
                        const std::vector<double> vb = planner.values(both, *second, sb, 1);
                        if (!vb.empty())
                            return " (" + setTo(*first, va) + " with " + setTo(*second, vb[0]) + " would loop)";
                    }
                }
            }
        }
    }
    return {};
}

// Why there is no loop, and what to change: each value named has been planned with every other
// period and loops.
std::string noLoop(const Planner& planner, const std::string& why) {
    const std::vector<tmz::Period> blame = tmz::periodsToChange(planner.plan.periods, planner.fps);
    std::vector<std::string> names;
    int knobs = 0;
    bool anyValue = false;
    for (const tmz::Period& p : blame) {
        const Knob* knob = knobOf(p);
        std::vector<std::string> found;
        if (knob != nullptr) {
            ++knobs;
            for (const double sense : {-1.0, 1.0})
                for (const double v : planner.values(planner.settings.tiles, *knob, sense, 1))
                    found.push_back(number(v));
        }
        anyValue = anyValue || !found.empty();
        names.push_back("\"" + p.setting + "\"" + (found.empty() ? "" : " (" + listed(found, "or") + " would loop)"));
    }
    const std::string together = anyValue ? "" : pairThatLoops(planner, blame);
    const std::string change = "change " + listed(names, knobs >= 2 && !anyValue ? "and" : "or");
    return "these settings do not repeat on the frame grid within " + seconds(tmz::kLongestLoopSeconds) + " at " +
           number(planner.fps) + " fps: " + why + "; " + change + " so that the periods meet sooner" + together +
           (planner.fps == std::floor(planner.fps) ? "" : ", or give a whole --fps");
}

// A length given that is not a whole number of loops: the loop, and the whole numbers of it
// either side of the length.
std::string notALoop(const LoopRequest& options, const tmz::LoopLength& loop, const std::string& why) {
    const uint32_t below = options.frames / loop.frames * loop.frames;
    std::vector<std::string> lengths;
    if (below > 0) lengths.push_back(seconds(below / options.fps));
    lengths.push_back(seconds((below + loop.frames) / options.fps));
    return "--seconds " + number(options.seconds) + " (" + frameCount(options.frames, options.fps) +
           ") is not a whole number of loops, so the picture jumps where the loop closes. These settings repeat "
           "every " + seconds(loop.seconds) + ", " + frameCount(loop.frames, options.fps) + ": " + why +
           ". The nearest lengths that loop are " + listed(lengths, "and") + " (--seconds auto picks the shortest)";
}

}  // namespace

bool planExport(const ModuleInfo& info, const std::vector<ParamValue>& values, LoopRequest& options,
                std::ostream& out, std::ostream& err) {
    if (!options.autoSeconds && !(options.seconds > 0.0)) return true;
    const LoopSettings settings = loopSettings(info, values);
    const tmz::OutputSize size{static_cast<double>(options.width), static_cast<double>(options.height)};
    const LoopPlan plan = planLoop(settings, options.fps, size);
    const Planner planner{settings, plan, options.fps, size};
    std::vector<std::string> parts;
    for (const tmz::Period& p : plan.periods) parts.push_back(describePeriod(p, settings));
    const std::string why = parts.empty() ? "nothing moves" : listed(parts, "and");

    if (plan.loop.frames == 0 && options.autoSeconds) {
        err << "error: " << noLoop(planner, why) << "\n";
        return false;
    }
    if (plan.loop.frames == 0) {
        err << "warning: --seconds " << number(options.seconds) << " will show a jump where the loop closes: "
            << noLoop(planner, why) << "\n";
    } else if (options.autoSeconds) {
        options.frames = plan.loop.frames;
        options.seconds = plan.loop.seconds;
        if (parts.empty())
            out << "loop: nothing moves, so 1 frame\n";
        else
            out << "loop: " << seconds(plan.loop.seconds) << ", " << frameCount(plan.loop.frames, options.fps) << ": "
                << why << "\n";
    } else if (options.frames % plan.loop.frames != 0) {
        err << "warning: " << notALoop(options, plan.loop, why) << "\n";
    }
    return true;
}

}  // namespace tmzhost
