// README.md's parameter table, which users read and PARAMETERS.txt is made from, against the
// rows: every parameter of each module with its group, default and range, and the counts and the
// effect's own parameters in the prose above the table.
#include "plugin/parameters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tmz;

namespace {

// Reads the whole file through its stream buffer; if the file cannot be opened the text is empty,
// `table` finds no rows and the test stops at its first assertion.
std::string readme() {
    std::ifstream in(TMZ_README, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Typographic minus signs read as plain ones.
    return std::regex_replace(text.str(), std::regex("\xE2\x88\x92"), "-");
}

// One table row's cells kept as written, with `effectOnly` set when the parameter cell ends in "
// (effect)".
struct Described {
    std::string group, defaultValue, range;
    bool effectOnly = false;
};

// Strips only spaces, not tabs; an empty or all-space cell becomes "", so " on " gives "on".
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The table's parameters by name as a host lists them: "L Size" is "A Size" to "D Size" in the
// groups "Source A" to "Source D", "Image A..D" is "Image A" to "Image D".
std::map<std::string, Described> table(const std::string& text) {
    std::map<std::string, Described> out;
    std::istringstream lines(text);
    std::string line;
    // Parsing starts at the exact header line; everything before it is skipped, blank lines
    // included. Separator rows starting with "|---" are skipped, and the first line not starting
    // with '|' after the header ends the table.
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line == "| group | parameter | what it does | default | range / options |") {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        // Dropping the leading '|' lets getline split on the remaining bars. The trailing bar
        // yields no empty last cell, so "| a | b | c | d | e |" gives exactly five cells.
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(trimmed(cell));
        EXPECT_EQ(cells.size(), 5u) << line;
        if (cells.size() != 5) continue;
        Described d{cells[0], cells[3], cells[4]};
        std::string names = cells[1];
        const std::string effect = " (effect)";
        // The suffix is removed only when something precedes it; the remaining text may list
        // several names separated by commas.
        if (names.size() > effect.size() && names.compare(names.size() - effect.size(), effect.size(), effect) == 0) {
            d.effectOnly = true;
            names.resize(names.size() - effect.size());
        }
        std::istringstream items(names);
        for (std::string item; std::getline(items, item, ',');) {
            item = trimmed(item);
            // Expands a per-source name into four entries. "L Size" in "Source A..D" gives "A
            // Size" in "Source A" through "D Size" in "Source D". "Image A..D" keeps "Image " and
            // appends each letter. A later row with the same name overwrites an earlier one in the
            // map.
            const bool leading = item.rfind("L ", 0) == 0;
            const bool trailing = item.size() > 5 && item.compare(item.size() - 5, 5, " A..D") == 0;
            if (!leading && !trailing) {
                out[item] = d;
                continue;
            }
            for (const char* letter : {"A", "B", "C", "D"}) {
                Described each = d;
                each.group = std::regex_replace(d.group, std::regex("A\\.\\.D"), letter);
                out[leading ? letter + item.substr(1) : item.substr(0, item.size() - 4) + letter] = each;
            }
        }
    }
    return out;
}

// Joins with ", " after an optional prefix, so empty names yield just the prefix.
std::string joined(const Names& names, const char* before = "") {
    std::string out = before;
    for (size_t i = 0; i < names.count; ++i) out += (i > 0 ? ", " : "") + std::string(names[i]);
    return out;
}

// The README's words for a row's default and range.
std::string defaultOf(const ParamRow& r) {
    switch (r.kind) {
        case ParamKind::Bool: return r.defaultValue > 0.5f ? "on" : "off";
        case ParamKind::Event: return "";
        case ParamKind::Option: return r.options[static_cast<size_t>(r.defaultValue)];
        case ParamKind::Text: return *r.defaultText != '\0' ? r.defaultText : "empty";
        case ParamKind::File: return "empty";
        default: return "a number";
    }
}

// Number and Text rows return "" here because the test checks their ranges separately.
std::string rangeOf(const ParamRow& r) {
    switch (r.kind) {
        case ParamKind::Bool: return "on/off";
        case ParamKind::Event: return "event";
        case ParamKind::Option: return joined(r.options);
        case ParamKind::File: return joined(r.options, "files: ");
        default: return "";
    }
}

bool isNumber(ParamKind kind) { return kind == ParamKind::Float || kind == ParamKind::Int; }

TEST(ReadmeTable, DescribesEveryParameterAsTheRowsDo) {
    const std::map<std::string, Described> described = table(readme());
    ASSERT_FALSE(described.empty()) << "no parameter table in " << TMZ_README;
    for (const bool effect : {true, false}) {
        SCOPED_TRACE(effect ? "effect" : "source");
        size_t listed = 0;
        // The source module leaves out rows marked effect-only, while the effect counts every row.
        // Since map keys are unique, a name listed twice counts once.
        for (const auto& [name, d] : described) listed += effect || !d.effectOnly ? 1 : 0;
        EXPECT_EQ(listed, parameters(effect).size()) << "the table has another set of parameters";
        for (const Parameter& p : parameters(effect)) {
            SCOPED_TRACE(p.name);
            const auto found = described.find(p.name);
            ASSERT_TRUE(found != described.end()) << "not in the table";
            const Described& d = found->second;
            const ParamRow& r = *p.row;
            EXPECT_EQ(d.group, p.group);
            EXPECT_EQ(d.effectOnly, r.effectOnly);
            if (isNumber(r.kind)) {
                // Both sides are compared as floats, so "0.3" matches a row holding 0.3f. The
                // range must begin "lo .. hi", for example "-2 .. 2".
                EXPECT_EQ(std::stof(d.defaultValue), r.defaultValue) << d.defaultValue;
                std::smatch bounds;
                ASSERT_TRUE(std::regex_search(d.range, bounds, std::regex(R"(^(-?[0-9.]+) \.\. (-?[0-9.]+))")))
                    << d.range;
                EXPECT_EQ(std::stof(bounds[1]), r.minValue) << d.range;
                EXPECT_EQ(std::stof(bounds[2]), r.maxValue) << d.range;
            } else {
                EXPECT_EQ(d.defaultValue, defaultOf(r));
                // A Text row's range only has to begin with "typed text"; anything after it is
                // free prose.
                if (r.kind == ParamKind::Text)
                    EXPECT_EQ(d.range.rfind("typed text", 0), 0u) << d.range;
                else
                    EXPECT_EQ(d.range, rangeOf(r));
            }
        }
    }
}

// The prose names the parameters only the effect has (and no count, which a new row would make
// stale).
TEST(ReadmeTable, ProseNamesTheEffectsOwnParameters) {
    const std::string text = readme();
    // "(it lacks "Use Video", ...)": the effect's own parameters.
    std::smatch lacks;
    // The capture stops at the first ')', so a quoted name cannot contain one. The quoted names
    // must appear in the same order as the effect-only rows in `parameters(true)`.
    ASSERT_TRUE(std::regex_search(text, lacks, std::regex(R"(\(it lacks ([^)]*)\))")));
    const std::string list = lacks[1];
    std::vector<std::string> named;
    static const std::regex quoted("\"([^\"]+)\"");
    for (std::sregex_iterator q(list.begin(), list.end(), quoted), end; q != end; ++q) named.push_back((*q)[1]);
    std::vector<std::string> effectOnly;
    for (const Parameter& p : parameters(true))
        if (p.row->effectOnly) effectOnly.push_back(p.name);
    EXPECT_EQ(named, effectOnly);
}

}  // namespace
