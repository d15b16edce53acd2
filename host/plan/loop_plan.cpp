#include "host/plan/loop_plan.h"
#include "host/support/numbers.h"

#include "assets/animation_rules.h"
#include "host/plan/gif_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

namespace {

// What moves and its periods, which do not depend on the rate; no loop yet.
LoopPlan whatMoves(const LoopSettings& settings, tmz::OutputSize size) {
    LoopPlan plan;
    plan.moving.settings = settings.tiles;
    plan.moving.videoInput = settings.videoInput;
    const std::array<bool, 4> shown = tmz::sourcesShown(settings.tiles, settings.videoInput);
    for (size_t i = 0; i < 4; ++i) {
        if (!shown[i] || settings.images[i].empty()) continue;
        plan.moving.animationSeconds[i] = static_cast<double>(animationMs(settings.images[i])) / 1000.0;
    }
    plan.periods = tmz::loopPeriods(plan.moving, size);
    return plan;
}

void findLoop(LoopPlan& plan, double fps, tmz::OutputSize size, bool nudge) {
    plan.loop = tmz::shortestLoop(plan.moving, plan.periods, fps);
    if (plan.loop.frames != 0 || !nudge) return;
    const tmz::NudgedLoop nudged = tmz::shortestNudgedLoop(plan.moving, plan.periods, fps);
    if (nudged.loop.frames == 0) return;
    plan.moving = nudged.moving;
    plan.periods = tmz::loopPeriods(plan.moving, size);
    plan.loop = nudged.loop;
    plan.nudges = nudged.nudges;
}

}  // namespace

LoopPlan planLoop(const LoopSettings& settings, double fps, tmz::OutputSize size, bool nudge) {
    LoopPlan plan = whatMoves(settings, size);
    findLoop(plan, fps, size, nudge);
    return plan;
}

std::string settingValue(double value) { return floatText(static_cast<float>(value)); }

std::string describePeriod(const tmz::Period& p, const LoopSettings& settings) {
    const tmz::TileSettings& t = settings.tiles;
    const auto option = [](tmz::ParamId id, int entry) {
        return std::string(tmz::paramRow(id).options[static_cast<size_t>(entry)]);
    };
    const std::string every = " every " + seconds(p.seconds) + " (";
    switch (p.param) {
        case tmz::kSpeed:
            return "slide" + every + quoted(tmz::kSpeed, settingValue(t.speed)) + ", " +
                   quoted(tmz::kTiles, std::to_string(tmz::tileCount(t.tiles))) + ", " +
                   quoted(tmz::kPattern, option(tmz::kPattern, t.pattern)) + ")";
        case tmz::kPopSpeed:
            return "Pop" + every + quoted(tmz::kPopSpeed, settingValue(t.popSpeed)) + ", " +
                   quoted(tmz::kPopFrom, option(tmz::kPopFrom, t.popFrom)) + ")";
        case tmz::kSpin:
            return "spin" + every + quoted(tmz::kSpin, settingValue(t.spin)) + ")";
        default:
            return "animation" + every + "\"" + p.setting + "\" " +
                   fileName(settings.images[static_cast<size_t>(p.letter)]) + ")";
    }
}

namespace {

// A motion's setting, and the steps suggestions move it by: whole "Speed" and "Spin", "Pop
// Speed" in hundredths.
struct Knob {
    tmz::ParamId param;
    double perUnit;  // steps in one unit of the setting
};
constexpr Knob kKnobs[] = {{tmz::kSpeed, 1.0}, {tmz::kPopSpeed, 100.0}, {tmz::kSpin, 1.0}};

const Knob* knobOf(tmz::ParamId param) {
    for (const Knob& knob : kKnobs)
        if (knob.param == param) return &knob;
    return nullptr;  // an animation's file: nothing to suggest
}

double& valueOf(tmz::Moving& moving, tmz::ParamId param) {
    return moving.settings.*tmz::paramRow(param).field.number;
}

// Looks for values that make settings without a loop close one, checking each candidate with
// the module's maths on the frames where the rest of the motion already closes.
class Advisor {
public:
    Advisor(const LoopPlan& plan, double fps)
        : plan_(plan), fps_(fps), last_(tmz::longestLoopFrames(fps)) {}

    // The knobs of the periods that have no loop on their own; none, and `animation` set, when
    // one of those is an animation, which no setting mends.
    std::vector<const Knob*> lonely(bool& animation) const {
        std::vector<const Knob*> knobs;
        animation = false;
        for (const tmz::Period& p : plan_.periods) {
            if (tmz::shortestLoop(plan_.moving, {p}, fps_).frames != 0) continue;
            const Knob* knob = knobOf(p.param);
            animation = animation || knob == nullptr;
            if (knob != nullptr && std::find(knobs.begin(), knobs.end(), knob) == knobs.end()) knobs.push_back(knob);
        }
        return animation ? std::vector<const Knob*>() : knobs;
    }

    std::vector<const Knob*> moving() const {
        std::vector<const Knob*> knobs;
        for (const tmz::Period& p : plan_.periods)
            if (const Knob* knob = knobOf(p.param)) knobs.push_back(knob);
        return knobs;
    }

    // Values for `knobs` together, the first one's nearest to its value first (on one side with
    // `sense`), with which everything loops; empty when none within their ranges does.
    Suggestion fit(const std::vector<const Knob*>& knobs, int sense = 0) const {
        std::vector<uint32_t> frames;
        const tmz::FrameCheck check(plan_.moving, fps_);
        std::vector<tmz::Period> rest;
        for (const tmz::Period& p : plan_.periods) {
            const bool free = std::any_of(knobs.begin(), knobs.end(), [&](const Knob* k) { return k->param == p.param; });
            if (!free) rest.push_back(p);
        }
        for (uint32_t n = 1; n <= last_; ++n)
            if (check.closes(rest, n)) frames.push_back(n);
        Suggestion found;
        if (!frames.empty() && fit(plan_.moving, knobs, 0, frames, sense, found)) return found;
        return {};
    }

    // Whole rates either side of a rate that is not whole, up to `maxFps`, at which the settings
    // loop as they are.
    std::vector<Suggestion> wholeRates(double maxFps) const {
        std::vector<Suggestion> rates;
        if (fps_ == std::floor(fps_)) return rates;
        for (const double rate : {std::floor(fps_), std::ceil(fps_)})
            if (rate >= 1.0 && rate <= maxFps && tmz::shortestLoop(plan_.moving, plan_.periods, rate).frames != 0)
                rates.push_back({{}, rate});
        return rates;
    }

    // How far a suggestion moves its settings, each as a share of its range.
    double change(const Suggestion& s) const {
        double sum = 0.0;
        for (const auto& [param, value] : s.values) {
            const tmz::ParamRow& row = tmz::paramRow(param);
            sum += std::fabs(value - plan_.moving.settings.*row.field.number) / (row.maxValue - row.minValue);
        }
        return sum;
    }

private:
    // The knob's values a whole number of steps from `current`, nearest first (alternating sides,
    // or on one side with `sense`), within its range and never through 0, which would stop the
    // motion or turn it round.
    static std::vector<double> candidates(const Knob& knob, double current, int sense) {
        const tmz::ParamRow& row = tmz::paramRow(knob.param);
        const double steps = current * knob.perUnit;  // off the steps, the nearest ones count
        const double below = std::ceil(steps - 1e-9), above = std::floor(steps + 1e-9);
        std::vector<double> out;
        bool done[2] = {sense > 0, sense < 0};
        for (int k = 1; !done[0] || !done[1]; ++k) {
            for (const int side : {-1, 1}) {
                bool& end = done[side > 0];
                if (end) continue;
                const double value = ((side < 0 ? below : above) + side * k) / knob.perUnit;
                end = value * current <= 0.0 || (side < 0 ? value < row.minValue : value > row.maxValue);
                if (!end && value >= row.minValue && value <= row.maxValue) out.push_back(value);
            }
        }
        return out;
    }

    bool fit(const tmz::Moving& moving, const std::vector<const Knob*>& knobs, size_t i,
             const std::vector<uint32_t>& frames, int sense, Suggestion& found) const {
        if (i == knobs.size()) return true;
        const tmz::ParamId param = knobs[i]->param;
        tmz::Moving tried = moving;
        for (const double value : candidates(*knobs[i], valueOf(tried, param), i == 0 ? sense : 0)) {
            valueOf(tried, param) = static_cast<float>(value);  // as the module stores it
            const std::vector<tmz::Period> periods = tmz::loopPeriods(tried, {});
            const auto period = std::find_if(periods.begin(), periods.end(),
                                             [&](const tmz::Period& p) { return p.param == param; });
            if (period == periods.end()) continue;
            const tmz::FrameCheck check(tried, fps_);
            std::vector<uint32_t> left;
            for (const uint32_t n : frames)
                if (check.closes(*period, n)) left.push_back(n);
            if (left.empty()) continue;
            found.values.push_back({param, value});
            if (fit(tried, knobs, i + 1, left, 0, found)) return true;
            found.values.pop_back();
        }
        return false;
    }

    const LoopPlan& plan_;
    double fps_;
    uint32_t last_;
};

// What to change, from the periods that have no loop on their own: their settings, one at a
// time or together, or with one more; when each loops on its own, one setting or two.
std::vector<Suggestion> knobSuggestions(const Advisor& advisor) {
    std::vector<Suggestion> out;
    bool animation = false;
    const std::vector<const Knob*> lonely = advisor.lonely(animation);
    if (animation) return out;
    const std::vector<const Knob*> moving = advisor.moving();
    const std::vector<const Knob*> singles = lonely.size() == 1 ? lonely : lonely.empty() ? moving : std::vector<const Knob*>();
    for (const Knob* knob : singles)
        for (const int sense : {-1, 1}) {
            Suggestion s = advisor.fit({knob}, sense);
            if (!s.values.empty()) out.push_back(s);
        }
    if (!out.empty()) return out;
    // Together: the lonely ones (with one more), or any two.
    std::vector<std::vector<const Knob*>> sets;
    if (lonely.size() > 1) sets.push_back(lonely);
    for (size_t i = 0; i < moving.size(); ++i) {
        if (std::find(lonely.begin(), lonely.end(), moving[i]) != lonely.end()) continue;
        if (!lonely.empty()) {
            std::vector<const Knob*> set = lonely;
            set.push_back(moving[i]);
            sets.push_back(set);
        } else {
            for (size_t j = i + 1; j < moving.size(); ++j) sets.push_back({moving[i], moving[j]});
        }
    }
    // Of the sets that loop, the one that moves its settings least, each across its range.
    double least = HUGE_VAL;
    for (const std::vector<const Knob*>& set : sets) {
        Suggestion s = advisor.fit(set);
        if (s.values.empty() || advisor.change(s) >= least) continue;
        least = advisor.change(s);
        out = {s};
    }
    return out;
}

}  // namespace

std::vector<Suggestion> suggestions(const LoopPlan& plan, double fps, double maxFps) {
    const Advisor advisor(plan, fps);
    std::vector<Suggestion> out = knobSuggestions(advisor);
    for (const Suggestion& rate : advisor.wholeRates(maxFps)) out.push_back(rate);
    return out;
}

std::vector<std::string> asSettings(const Suggestion& suggestion) {
    std::vector<std::string> out;
    for (const auto& [param, value] : suggestion.values) out.push_back(tmz::paramName(param) + "=" + settingValue(value));
    return out;
}

namespace {

std::string setTo(tmz::ParamId param, double value) { return quoted(param, settingValue(value)); }

// Why there is no loop, and what to change: each value named has been planned with everything
// else that moves and loops.
std::string noLoop(const LoopPlan& plan, double fps, double maxFps, const std::string& why) {
    const std::vector<Suggestion> all = suggestions(plan, fps, maxFps);
    std::vector<std::string> parts;
    std::vector<std::string> rates;
    // One setting at a time: its values either side, nearest first, in the order found.
    std::vector<tmz::ParamId> alone;
    for (const Suggestion& s : all)
        if (s.values.size() == 1 && std::find(alone.begin(), alone.end(), s.values[0].first) == alone.end())
            alone.push_back(s.values[0].first);
    std::vector<std::string> singles;
    for (const tmz::ParamId param : alone) {
        std::vector<std::string> values;
        for (const Suggestion& s : all)
            if (s.values.size() == 1 && s.values[0].first == param) values.push_back(settingValue(s.values[0].second));
        singles.push_back("\"" + tmz::paramName(param) + "\" (" + listed(values, "or") + " would loop)");
    }
    if (!singles.empty()) parts.push_back("change " + listed(singles, "or"));
    for (const Suggestion& s : all) {
        if (s.fps > 0.0) rates.push_back(number(s.fps));
        if (s.values.size() < 2) continue;
        std::vector<std::string> names, values;
        for (const auto& [param, value] : s.values) {
            names.push_back("\"" + tmz::paramName(param) + "\"");
            values.push_back(setTo(param, value));
        }
        parts.push_back("change " + listed(names, "and") + " together (" + listed(values, "and") + " would loop)");
    }
    if (!rates.empty()) parts.push_back("give --fps " + listed(rates, "or") + ", which loops them as they are");
    std::string advice = listed(parts, "or");
    if (parts.empty() || (parts.size() == 1 && !rates.empty())) {
        // Nothing in the settings mends it: say why.
        std::vector<std::string> knobs, animations, lonely;
        for (const tmz::Period& p : plan.periods) {
            const std::string name = "\"" + p.setting + "\"";
            if (knobOf(p.param) != nullptr) {
                knobs.push_back(name);
                continue;
            }
            animations.push_back(name);
            if (tmz::shortestLoop(plan.moving, {p}, fps).frames == 0) lonely.push_back(name);
        }
        const std::string until = " only after " + seconds(tmz::kLongestLoopSeconds) + ", whatever the settings";
        const std::string none =
            !lonely.empty() ? "the animation of " + listed(lonely, "and") + " meets the frame grid" + until
            : knobs.empty() ? "the animations of " + listed(animations, "and") + " meet" + until
                            : "no value of " + listed(knobs, "or") +
                                  " within its range (in whole steps, \"Pop Speed\" in hundredths), alone or with "
                                  "another, loops them";
        advice = none + (rates.empty() ? "" : "; " + advice);
    }
    return "these settings do not repeat on the frame grid within " + seconds(tmz::kLongestLoopSeconds) + " at " +
           number(fps) + " fps: " + why + "; " + advice;
}

// The nearest frame counts below and above `frames` (within the longest loop of either) whose
// last frame is followed by frame 0's picture.
std::vector<uint32_t> nearestClosing(const LoopPlan& plan, double fps, uint32_t frames) {
    const tmz::FrameCheck check(plan.moving, fps);
    const uint32_t reach = tmz::longestLoopFrames(fps);
    std::vector<uint32_t> found;
    for (uint32_t n = frames - 1; n >= 1 && frames - n <= reach; --n)
        if (check.closes(plan.periods, n)) {
            found.push_back(n);
            break;
        }
    for (uint32_t n = frames + 1; n - frames <= reach; ++n)
        if (check.closes(plan.periods, n)) {
            found.push_back(n);
            break;
        }
    return found;
}

// A length given whose frame after the last is not frame 0: the loop, if there is one within
// the bound, and the lengths nearby that close.
std::string notALoop(const LoopRequest& options, const LoopPlan& plan, const std::vector<uint32_t>& near,
                     const std::string& why) {
    std::vector<std::string> lengths;
    for (const uint32_t n : near) lengths.push_back(seconds(n / options.fps));
    const std::string repeats = plan.loop.frames == 0 ? "" : " These settings repeat every " + seconds(plan.loop.seconds) +
                                                                 ", " + frameCount(plan.loop.frames, options.fps) + ": " +
                                                                 why + ".";
    return "--seconds " + number(options.seconds) + " (" + frameCount(options.frames, options.fps) +
           ") is not a whole number of loops, so the picture jumps where the loop closes." + repeats +
           " The nearest lengths that loop are " + listed(lengths, "and") + " (--seconds auto picks the shortest)";
}

std::string whyOf(const LoopPlan& plan, const LoopSettings& settings) {
    std::vector<std::string> parts;
    LoopSettings shown = settings;
    shown.tiles = plan.moving.settings;  // as nudged
    for (const tmz::Period& p : plan.periods) parts.push_back(describePeriod(p, shown));
    return parts.empty() ? "nothing moves" : listed(parts, "and");
}

// The rate of a GIF without --fps: of the whole rates up to kGifMaxFps, those at which the
// settings loop soonest (`wanted` > 0: at which a loop of that length closes), the highest;
// kGifMaxFps, not `closes`, when there is none.
struct GifRate {
    double fps = kGifMaxFps;
    bool closes = false;
};
GifRate gifRate(const LoopPlan& moves, double wanted) {
    GifRate best;
    double soonest = HUGE_VAL;
    for (double rate = kGifMaxFps; rate >= 1.0; --rate) {
        if (wanted > 0.0) {
            const double frames = std::round(wanted * rate);
            if (std::fabs(frames - wanted * rate) < 1e-9 && frames >= 1.0 &&
                tmz::FrameCheck(moves.moving, rate).closes(moves.periods, static_cast<uint32_t>(frames)))
                return {rate, true};
            continue;
        }
        const tmz::LoopLength loop = tmz::shortestLoop(moves.moving, moves.periods, rate);
        if (loop.frames != 0 && loop.seconds < soonest - 1e-9) {
            soonest = loop.seconds;
            best = {rate, true};
        }
    }
    return best;
}

// An explicit rate above what a GIF plays: the reason, and the rate it would get without one.
std::string gifTooFast(const LoopPlan& moves, const LoopRequest& options, tmz::OutputSize size) {
    const double rate = gifRate(moves, 0.0).fps;
    LoopPlan plan = moves;
    findLoop(plan, rate, size, true);
    std::string without = "leave --fps out to get " + number(kGifMaxFps);
    if (plan.loop.frames != 0)
        without = "leave --fps out: --seconds auto then loops these settings at " + number(rate) + " fps (" +
                  std::to_string(plan.loop.frames) + (plan.loop.frames == 1 ? " frame, " : " frames, ") +
                  seconds(plan.loop.seconds) + ")";
    return "--fps " + number(options.fps) +
           " is too fast for a GIF: its frame delays are whole hundredths of a second and players slow down delays "
           "under 2 hundredths, so a GIF plays at most " + number(kGifMaxFps) + " fps. Give --fps " +
           number(kGifMaxFps) + " or less, or " + without;
}

// The values given, with the nudged settings set to their new values.
void applyNudges(const ModuleInfo& info, const std::vector<tmz::Nudge>& nudges, std::vector<ParamValue>& values) {
    for (const tmz::Nudge& nudge : nudges) {
        const int index = info.findParam(tmz::paramName(nudge.param));
        if (index < 0) continue;
        ParamValue v;
        v.index = info.params[static_cast<size_t>(index)].index;
        v.number = static_cast<float>(nudge.to);
        values.push_back(v);  // the last one for a parameter counts
    }
}

// Which settings were nudged to what, how far that moves the tiles, and the options that draw
// the same frames again.
std::string nudgeNote(const LoopPlan& plan, const std::vector<tmz::Period>& asked, const LoopRequest& options) {
    std::vector<std::string> given, nudged;
    std::string again;
    double pixels = 0.0;
    for (const tmz::Nudge& nudge : plan.nudges) {
        const auto period = std::find_if(asked.begin(), asked.end(), [&](const tmz::Period& p) { return p.param == nudge.param; });
        const double drift = std::fabs(nudge.to - nudge.from) / std::fabs(nudge.from) * plan.loop.seconds;
        if (period != asked.end()) pixels = std::max(pixels, tmz::kNudgePixels * drift / period->nudge);
        given.push_back(setTo(nudge.param, nudge.from));
        nudged.push_back(settingValue(nudge.to));
        again += "--set \"" + tmz::paramName(nudge.param) + "=" + settingValue(nudge.to) + "\" ";
    }
    return "note: no loop within " + seconds(tmz::kLongestLoopSeconds) + " closes with " + listed(given, "and") +
           ", so the planner nudged " + (plan.nudges.size() == 1 ? "it to " : "them to ") + listed(nudged, "and") +
           ", which closes this one byte for byte and moves the tiles at most " +
           (pixels < 0.001 ? std::string("0.001") : number(pixels)) + " px from where the value" +
           (plan.nudges.size() == 1 ? " given puts" : "s given put") + " them; " + again + "--frames " +
           std::to_string(plan.loop.frames) + " --fps " + numberText(options.fps) + " draws these frames again";
}

}  // namespace

bool planExport(const ModuleInfo& info, std::vector<ParamValue>& values, LoopRequest& options, OutputKind kind,
                std::ostream& out, std::ostream& err) {
    const bool gif = kind == OutputKind::Gif;
    const bool length = options.autoSeconds || options.seconds > 0.0;
    if (!gif && !length) return true;
    const LoopSettings settings = loopSettings(info, values);
    const tmz::OutputSize size{static_cast<double>(options.width), static_cast<double>(options.height)};
    const LoopPlan moves = whatMoves(settings, size);
    if (gif && options.fpsGiven && options.fps > kGifMaxFps) {
        err << "error: " << gifTooFast(moves, options, size) << "\n";
        return false;
    }
    if (!length) return true;
    if (gif && !options.fpsGiven) {
        const GifRate rate = gifRate(moves, options.autoSeconds ? 0.0 : options.seconds);
        options.fps = rate.fps;
        if (!options.autoSeconds) options.frames = static_cast<uint32_t>(std::max(1.0, std::round(options.seconds * rate.fps)));
        out << "GIF: " << number(rate.fps) << " fps, "
            << (!rate.closes ? "the most a GIF plays at"
                : options.autoSeconds ? "the highest rate up to " + number(kGifMaxFps) + " at which these settings loop soonest"
                                      : "the highest rate up to " + number(kGifMaxFps) + " at which the length loops")
            << " (its delays are whole hundredths of a second, at least 2)\n";
    }
    const double maxFps = gif ? kGifMaxFps : 1000.0;
    LoopPlan plan = moves;
    findLoop(plan, options.fps, size, options.autoSeconds);
    const std::string why = whyOf(plan, settings);

    if (options.autoSeconds) {
        if (plan.loop.frames == 0) {
            err << "error: " << noLoop(plan, options.fps, maxFps, why) << "\n";
            return false;
        }
        options.frames = plan.loop.frames;
        options.seconds = plan.loop.seconds;
        if (plan.periods.empty()) {
            out << "loop: nothing moves, so 1 frame\n";
            return true;
        }
        out << "loop: " << seconds(plan.loop.seconds) << ", " << frameCount(plan.loop.frames, options.fps) << ": " << why
            << "\n";
        if (!plan.nudges.empty()) {
            err << nudgeNote(plan, moves.periods, options) << "\n";
            applyNudges(info, plan.nudges, values);
        }
        return true;
    }
    // A length given: silent when its frame after the last is frame 0.
    if (plan.periods.empty() || tmz::FrameCheck(plan.moving, options.fps).closes(plan.periods, options.frames))
        return true;
    const std::vector<uint32_t> near = nearestClosing(plan, options.fps, options.frames);
    if (near.empty())
        err << "warning: --seconds " << number(options.seconds) << " will show a jump where the loop closes: "
            << noLoop(plan, options.fps, maxFps, why) << "\n";
    else
        err << "warning: " << notALoop(options, plan, near, why) << "\n";
    return true;
}

}  // namespace tmzhost
