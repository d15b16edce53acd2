// Numbers as the host reads and prints them: in the command line's advice, the planner's messages and the
// arguments it gives ffmpeg. One formatter, so a value reads the same wherever it appears.
#pragma once

#include <string>

namespace tmzhost {

// The shortest decimal text that reads back as `v`, without an exponent where digits do: 60,
// 29.97, 86400, 1e-09. With `maxDecimals` >= 0, rounded to that many decimals first, trailing
// zeros dropped ("2.667", "8"); never "-0".
std::string numberText(double v, int maxDecimals = -1);

// The fewest decimals that give the float `v` back: 40.0005, 0.35, 37.999737 (not the double's
// 0.34999999403953552).
std::string floatText(float v);

// A finite number written in decimal: an optional sign, digits with an optional point, an
// optional exponent ("-2.5", ".5", "1e-3"). No hex, inf, nan, spaces or anything after it, all of
// which strtod would take.
bool parseDecimal(const std::string& text, double& out);

}  // namespace tmzhost
