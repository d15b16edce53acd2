/*
 * Turns a module's parameter listing and the values given into the motions of an export and a loop
 * length for them. planExport drives it: loopSettings reads each setting as the module holds it,
 * planLoop times the shown animations and asks the shared rules for the periods and the shortest
 * loop on the frame grid, and describePeriod names each period. With --seconds auto the loop is
 * written back into the options; otherwise a length that does not close is warned about, with
 * nearby values from valueThatLoops.
 */
#include "host/loop_plan.h"

#include "assets/animation_rules.h"
#include "host/gif_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace tmzhost {

namespace {

// The value the module holds for `name`: its default, or the last value given.
struct Values {
    const ModuleInfo& info;
    const std::vector<ParamValue>& given;

    const ParamInfo* param(const char* name) const {
        const int index = info.findParam(name);
        return index < 0 ? nullptr : &info.params[static_cast<size_t>(index)];
    }
    // Scans all given values and keeps the last match, so a parameter given twice takes its later
    // value; null when it was never given.
    const ParamValue* last(const ParamInfo& p) const {
        const ParamValue* found = nullptr;
        for (const ParamValue& v : given)
            if (v.index == p.index) found = &v;
        return found;
    }
    double number(const char* name, double fallback) const {
        const ParamInfo* p = param(name);
        if (p == nullptr) return fallback;
        const ParamValue* v = last(*p);
        // A text value given for a numeric parameter counts as not given, so the module's default
        // applies; `fallback` is only for a parameter the listing lacks.
        return v != nullptr && !v->isText ? v->number : p->defaultValue;
    }
    // As the module reads an option: the nearest index, halves away from zero, within the list.
    int option(const char* name, int fallback) const {
        const ParamInfo* p = param(name);
        if (p == nullptr || p->options.empty()) return fallback;
        // With four options, a stored 7 is held to index 3 and a negative value to 0.
        return tmz::clampRound(number(name, fallback), 0, static_cast<int>(p->options.size()) - 1);
    }
    // The flag is on only above 0.5, so a stored 0.5 reads as off; the fallback enters as 1 or 0.
    bool on(const char* name, bool fallback) const { return number(name, fallback ? 1.0 : 0.0) > 0.5; }
    std::string text(const char* name) const {
        const ParamInfo* p = param(name);
        if (p == nullptr) return {};
        const ParamValue* v = last(*p);
        return v != nullptr && v->isText ? v->text : p->defaultText.value;
    }
    std::string optionName(const char* name, int index) const {
        const ParamInfo* p = param(name);
        // An index outside the listed options, or a missing parameter, is shown as the number
        // itself.
        if (p == nullptr || index < 0 || static_cast<size_t>(index) >= p->options.size()) return std::to_string(index);
        return p->options[static_cast<size_t>(index)].name.value;
    }
};

// Up to three decimals, without trailing zeros: 8, 2.667, 0.35.
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // Trailing zeros go first, then a bare point: 8 prints as 8.000, becomes 8., then 8; -0.0001
    // becomes -0.000, then -0, which is shown as 0.
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string seconds(double v) { return number(v) + " s"; }

std::string quoted(const std::string& name, const std::string& value) { return "\"" + name + "\" " + value; }

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string listed(const std::vector<std::string>& items, const char* last) {
    // Joins with commas and puts `last` before the final item: {a, b, c} with "or" gives "a, b or
    // c"; one item stands alone.
    std::string s;
    for (size_t i = 0; i < items.size(); ++i)
        s += (i == 0 ? "" : i + 1 == items.size() ? std::string(" ") + last + " " : ", ") + items[i];
    return s;
}

std::string frameCount(uint32_t frames, double fps) {
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " at " + number(fps) + " fps";
}

}  // namespace

// Reads each setting that moves the picture, the four image paths and the option names used in
// messages, and records which motion settings have listed ranges.
LoopSettings loopSettings(const ModuleInfo& info, const std::vector<ParamValue>& values) {
    const Values v{info, values};
    LoopSettings out;
    tmz::TileSettings& t = out.tiles;
    // Floats as the module stores them: the listing's and the command line's values are floats.
    t.speed = static_cast<float>(v.number("Speed", t.speed));
    t.tiles = static_cast<float>(v.number("Tiles", t.tiles));
    t.pattern = v.option("Pattern", t.pattern);
    t.spin = static_cast<float>(v.number("Spin", t.spin));
    t.pop = v.on("Pop", t.pop);
    t.popSpeed = static_cast<float>(v.number("Pop Speed", t.popSpeed));
    t.popFrom = v.option("Pop From", t.popFrom);
    t.useVideo = v.option("Use Video", t.useVideo);
    for (size_t i = 0; i < 4; ++i) out.images[i] = v.text(tmz::kImageSettings[i]);
    out.patternName = v.optionName("Pattern", t.pattern);
    out.popFromName = v.optionName("Pop From", t.popFrom);
    out.videoInput = !info.capMaxInputs.failed && info.capMaxInputs.value > 0;
    for (const char* name : {"Speed", "Pop Speed", "Spin"}) {
        const ParamInfo* p = v.param(name);
        // Only settings whose range the listing reports are bounded when suggesting values.
        if (p != nullptr && p->rangeOk) out.ranges[name] = {p->rangeMin, p->rangeMax};
    }
    return out;
}

// Measures one pass of each shown, set image's animation, then derives the periods and the
// shortest loop at `fps`.
LoopPlan planLoop(const LoopSettings& settings, double fps) {
    LoopPlan plan;
    std::array<double, 4>& animation = plan.animationSeconds;
    const std::array<bool, 4> shown = tmz::sourcesShown(settings.tiles, settings.videoInput);
    for (size_t i = 0; i < 4; ++i) {
        // Hidden sources and unset images are not measured.
        if (!shown[i] || settings.images[i].empty()) continue;
        animation[i] = static_cast<double>(animationMs(settings.images[i], &plan.played[i])) / 1000.0;
        const std::vector<int32_t>& played = plan.played[i];
        // A still has no played delays and is not checked; otherwise its delays are checked
        // against the frame interval, 1000 / fps ms (33.333 at 30 fps).
        if (!played.empty() && !tmz::playbackKeepsUp(played.data(), played.size(), 1000.0 / fps))
            plan.warnings.push_back("at " + number(fps) + " fps \"" + tmz::kImageSettings[i] + "\" (" +
                                    fileName(settings.images[i]) + ") changes frames faster than the module passes " +
                                    std::to_string(tmz::kMaxFrameAdvances) +
                                    " of them a frame, so it plays late and does not loop; give a higher --fps");
    }
    plan.periods = tmz::loopPeriods(settings.tiles, animation, settings.videoInput);
    plan.loop = tmz::shortestLoop(plan.periods, fps);
    return plan;
}

std::string describePeriod(const tmz::Period& p, const LoopSettings& settings) {
    const tmz::TileSettings& t = settings.tiles;
    const std::string every = " every " + seconds(p.seconds) + " (";
    if (p.setting == "Speed")
        return "slide" + every + quoted("Speed", number(t.speed)) + ", " +
               quoted("Tiles", std::to_string(tmz::tileCount(t.tiles))) + ", " + quoted("Pattern", settings.patternName) +
               ")";
    if (p.setting == "Pop Speed")
        return "Pop" + every + quoted("Pop Speed", number(t.popSpeed)) + ", " +
               quoted("Pop From", settings.popFromName) + ")";
    if (p.setting == "Spin") return "spin" + every + quoted("Spin", number(t.spin)) + ")";
    for (size_t i = 0; i < 4; ++i) {
        if (p.setting != tmz::kImageSettings[i]) continue;
        return "animation" + every + quoted(tmz::kImageSettings[i], fileName(settings.images[i])) + ")";
    }
    // Any other setting gets just its name and time: the substr drops the trailing " (" from
    // `every`, giving e.g. "X every 2 s".
    return p.setting + every.substr(0, every.size() - 2);
}

namespace {

// A motion's setting and the steps a suggestion moves it by.
struct Knob {
    const char* name;
    double tmz::TileSettings::*field;
    double step;
};
// "Speed" and "Spin" move in whole units, "Pop Speed" in hundredths.
constexpr Knob kKnobs[] = {{"Speed", &tmz::TileSettings::speed, 1.0},
                           {"Pop Speed", &tmz::TileSettings::popSpeed, 0.01},
                           {"Spin", &tmz::TileSettings::spin, 1.0}};

// The first value a whole number of steps from the current one, going one way (`sense`), with
// which that motion loops within the bound (`alone`), or all of them together. Never through
// 0, which would stop the motion or turn it round, nor out of the listed range.
std::string valueThatLoops(const LoopSettings& settings, const LoopPlan& plan, const Knob& knob, double sense,
                           bool alone, double fps) {
    tmz::TileSettings t = settings.tiles;
    const double current = t.*knob.field;
    const auto range = settings.ranges.find(knob.name);
    const double steps = current / knob.step;  // off the steps, the nearest step counts
    // Starts at the step on the near side and counts away from it, so the current value is not
    // retried: 2.5 with step 1 tries 2, 1 downward and 3, 4 upward; 3 tries 2 and 4. The 1e-9
    // keeps a value on a step, give or take float error, from being taken a step off.
    const double from = (sense < 0 ? std::ceil(steps - 1e-9) : std::floor(steps + 1e-9)) * knob.step;
    for (int k = 1; k <= 400; ++k) {
        const double value = from + sense * k * knob.step;
        // A product at or below 0 means the value reached or crossed 0, where the motion would
        // stop or reverse.
        if (value * current <= 0.0) break;
        if (range != settings.ranges.end() && (value < range->second.first || value > range->second.second)) break;
        t.*knob.field = static_cast<float>(value);  // as the module stores it
        std::vector<tmz::Period> periods = tmz::loopPeriods(t, plan.animationSeconds, settings.videoInput);
        // Alone: only this knob's own period must close, so the others are dropped before the
        // search.
        if (alone) {
            const auto other = [&](const tmz::Period& p) { return p.setting != knob.name; };
            periods.erase(std::remove_if(periods.begin(), periods.end(), other), periods.end());
        }
        // A loop of 0 frames means none closes within the bound.
        if (tmz::shortestLoop(periods, fps).frames != 0) return number(value);
    }
    return {};
}

// The nearest values below and above for a motion's setting; nothing for an animation's file.
std::string nearbyValues(const LoopSettings& settings, const LoopPlan& plan, const std::string& setting, bool alone,
                         double fps) {
    // Downward value first, then upward, so a knob at 2.5 may give " (2 or 3 would loop)"; an
    // animation's setting matches no knob and gives nothing.
    std::vector<std::string> found;
    for (const Knob& knob : kKnobs) {
        if (setting != knob.name) continue;
        for (const double sense : {-1.0, 1.0}) {
            const std::string value = valueThatLoops(settings, plan, knob, sense, alone, fps);
            if (!value.empty()) found.push_back(value);
        }
    }
    return found.empty() ? "" : " (" + listed(found, "or") + " would loop)";
}

// Why there is no loop, and what to change.
std::string noLoop(const LoopSettings& settings, const LoopPlan& plan, const std::string& why, double fps) {
    std::vector<std::string> names;
    for (const tmz::Period& p : tmz::periodsToChange(plan.periods, fps)) {
        // A period with no loop by itself is fixed alone; one that loops alone but not with the
        // rest is fixed against all periods together.
        const bool alone = tmz::shortestLoop({p}, fps).frames == 0;
        names.push_back("\"" + p.setting + "\"" + nearbyValues(settings, plan, p.setting, alone, fps));
    }
    // A rate with a fraction adds the advice to give a whole --fps.
    return "these settings do not repeat on the frame grid within " + seconds(tmz::kLongestLoopSeconds) + " at " +
           number(fps) + " fps: " + why + "; change " + listed(names, "or") + " so that the periods meet sooner" +
           (fps == std::floor(fps) ? "" : ", or give a whole --fps");
}

// A length given that is not a whole number of loops: the loop, and the whole numbers of it
// either side of the length.
std::string notALoop(const RenderOptions& options, const tmz::LoopLength& loop, const std::string& why) {
    // Largest multiple of the loop not above the length, by integer division: 100 frames with a
    // 30-frame loop gives 90, so at 30 fps the lengths offered are 3 s and 4 s; a length under one
    // loop offers only the loop itself.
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

// Returns false only when --seconds auto finds no loop; every other case returns true, at most
// with a warning, and auto rewrites the options' frames and seconds.
bool planExport(const ModuleInfo& info, const std::vector<ParamValue>& values, RenderOptions& options,
                std::ostream& out, std::ostream& err) {
    // No length to plan: neither auto nor a positive --seconds; the negated test also skips a NaN.
    if (!options.autoSeconds && !(options.seconds > 0.0)) return true;
    const LoopSettings settings = loopSettings(info, values);
    const LoopPlan plan = planLoop(settings, options.fps);
    for (const std::string& w : plan.warnings) err << "warning: " << w << "\n";
    std::vector<std::string> parts;
    for (const tmz::Period& p : plan.periods) parts.push_back(describePeriod(p, settings));
    const std::string why = parts.empty() ? "nothing moves" : listed(parts, "and");

    // Auto with no loop has no length to fall back on, so it is an error.
    if (plan.loop.frames == 0 && options.autoSeconds) {
        err << "error: " << noLoop(settings, plan, why, options.fps) << "\n";
        return false;
    }
    if (plan.loop.frames == 0) {
        err << "warning: --seconds " << number(options.seconds) << " will show a jump where the loop closes: "
            << noLoop(settings, plan, why, options.fps) << "\n";
    } else if (options.autoSeconds) {
        options.frames = plan.loop.frames;
        options.seconds = plan.loop.seconds;
        if (parts.empty())
            out << "loop: nothing moves, so 1 frame\n";
        else
            out << "loop: " << seconds(plan.loop.seconds) << ", " << frameCount(plan.loop.frames, options.fps) << ": "
                << why << "\n";
    } else if (options.frames % plan.loop.frames != 0) {
        // Only a length that is not a multiple of the loop warns; a multiple passes silently.
        err << "warning: " << notALoop(options, plan.loop, why) << "\n";
    }
    return true;
}

}  // namespace tmzhost
