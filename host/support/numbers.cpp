/*
 * Formats and parses the host's numbers. shortest() finds the fewest significant digits that give
 * a double back and prints them in fixed form for exponents -4 to 16; numberText() adds a
 * fixed-decimals mode, floatText() runs the same search for a float, and parseDecimal() checks the
 * grammar before strtod converts.
 */
#include "host/support/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmzhost {

namespace {

std::string shortest(double v) {
    char text[40];
    int digits = 1;
    // Tries 1 to 16 significant digits; when none reads back the loop leaves digits at 17, which
    // the output below uses.
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent >= -4 && exponent < 17)
        std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent), v);
    else
        std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    return text;
}

}  // namespace

std::string numberText(double v, int maxDecimals) {
    std::string s;
    if (maxDecimals >= 0) {
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", maxDecimals, v);
        s = text;
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
    } else {
        s = shortest(v);
    }
    // A small negative value can round to "-0.00", which trimming turns into "-0"; it prints as 0.
    return s == "-0" ? "0" : s;
}

std::string floatText(float v) {
    char text[64];
    for (int decimals = 0; decimals <= 12; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
        // Compared as a float, so the shortest text for the float itself is found, up to 12
        // decimals; %.9g follows.
        if (static_cast<float>(std::strtod(text, nullptr)) == v) return std::string(text) == "-0" ? "0" : text;
    }
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

bool parseDecimal(const std::string& text, double& out) {
    size_t i = 0;
    const size_t n = text.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // mantissa counts digits on both sides of the point, so "." and "+" fail while "5." and ".5"
    // pass.
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != n) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) return false;  // 1e999
    out = v;
    return true;
}

}  // namespace tmzhost
