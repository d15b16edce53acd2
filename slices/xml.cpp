#include "slices/xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "slices/slice_set.h"

namespace tmz {

namespace {

// The C library's space test, without its locale.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool endsName(char c) { return c == '>' || c == '/' || isBlank(c); }

inline bool endsKey(char c) { return c == '=' || c == '>' || c == '/' || isBlank(c); }

constexpr size_t npos = std::string_view::npos;

size_t findByte(const char* data, size_t size, char c, size_t from) {
    if (from >= size) return npos;
    const void* hit = std::memchr(data + from, c, size - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : npos;
}

// The same for the short distances inside and between tags, where a call costs more than it
// saves; hands over to memchr after a few bytes.
inline size_t findNear(const char* data, size_t size, char c, size_t from) {
    const size_t stop = from + 32 < size ? from + 32 : size;
    for (size_t i = from; i < stop; ++i) {
        if (data[i] == c) return i;
    }
    return findByte(data, size, c, stop);
}

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return at <= text.size() && text.compare(at, prefix.size(), prefix) == 0;
}

enum class Scan { Done, Failed };

// Start tags and '=' signs: upper bounds of the nodes and attributes, so the two vectors are
// sized once.
void countMarks(std::string_view text, size_t& tags, size_t& equals) {
    const char* s = text.data();
    const size_t n = text.size();
    size_t t = 0;
    size_t e = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        t += (s[i] == '<') & (s[i + 1] != '/');
        e += s[i] == '=';
    }
    tags = t;
    equals = e;
}

Scan scanTags(std::string_view text, XmlTree& tree, size_t maxNodes) {
    const char* s = text.data();
    const size_t n = text.size();
    std::vector<XmlNode>& nodes = tree.nodes;
    size_t pos = 0;
    int32_t current = 0;
    while (pos < n) {
        const size_t lt = findNear(s, n, '<', pos);
        if (lt == npos || lt + 1 >= n) return Scan::Done;
        const size_t start = lt + 1;
        const char first = s[start];

        if (first == '!' && startsWith(text, start, "!--")) {
            const size_t end = text.find("-->", start);
            if (end == npos) return Scan::Done;
            pos = end + 3;
            continue;
        }
        if (first == '?' || first == '!') {
            const bool cdata = startsWith(text, start, "![CDATA[");
            const size_t end = cdata ? text.find("]]>", start) : findByte(s, n, '>', start);
            if (end == npos) return Scan::Done;
            pos = end + (cdata ? 3 : 1);
            continue;
        }
        if (first == '/') {
            const size_t end = findByte(s, n, '>', start);
            if (end == npos) return Scan::Done;
            pos = end + 1;
            if (current != 0) current = nodes[static_cast<size_t>(current)].parent;
            continue;
        }

        // A start tag.
        size_t p = start;
        while (p < n && !endsName(s[p])) ++p;
        if (p >= n) return Scan::Failed;
        XmlNode node;
        node.name = text.substr(start, p - start);
        node.parent = current;
        node.firstAttribute = static_cast<uint32_t>(tree.attributes.size());
        bool empty = false;
        for (;;) {
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return Scan::Failed;
            if (s[p] == '>') {
                ++p;
                break;
            }
            if (s[p] == '/') {
                const size_t end = findByte(s, n, '>', p);
                if (end == npos) return Scan::Failed;
                p = end + 1;
                empty = true;
                break;
            }
            const size_t keyBegin = p;
            while (p < n && !endsKey(s[p])) ++p;
            const size_t keyEnd = p;
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return Scan::Failed;
            if (s[p] != '=') continue;  // a key without a value is dropped
            ++p;
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return Scan::Failed;
            const char quote = s[p];
            if (quote != '"' && quote != '\'') continue;  // unquoted: read on from the value
            const size_t close = findNear(s, n, quote, p + 1);
            if (close == npos) return Scan::Failed;
            std::string_view value = text.substr(p + 1, close - p - 1);
            if (std::memchr(value.data(), '&', value.size())) {
                tree.decoded.push_back(decodeXmlValue(value.data(), value.size()));
                value = tree.decoded.back();
            }
            tree.attributes.push_back({text.substr(keyBegin, keyEnd - keyBegin), value});
            p = close + 1;
        }
        pos = p;
        node.attributeCount = static_cast<uint32_t>(tree.attributes.size() - node.firstAttribute);

        if (nodes.size() >= maxNodes) return Scan::Failed;
        const auto index = static_cast<int32_t>(nodes.size());
        XmlNode& parent = nodes[static_cast<size_t>(current)];
        if (parent.lastChild >= 0) {
            nodes[static_cast<size_t>(parent.lastChild)].nextSibling = index;
        } else {
            parent.firstChild = index;
        }
        parent.lastChild = index;
        nodes.push_back(node);
        if (!empty) current = index;
    }
    return Scan::Done;
}

}  // namespace

std::string decodeXmlValue(const char* data, size_t size) {
    if (!std::memchr(data, '&', size)) return std::string(data, size);
    std::string out;
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        const char c = data[i];
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t semi = findByte(data, size, ';', i + 1);
        if (semi == npos || semi - i > 10) {
            out.push_back('&');
            ++i;
            continue;
        }
        const std::string_view ref(data + i + 1, semi - i - 1);
        if (ref == "amp") {
            out.push_back('&');
        } else if (ref == "lt") {
            out.push_back('<');
        } else if (ref == "gt") {
            out.push_back('>');
        } else if (ref == "quot") {
            out.push_back('"');
        } else if (ref == "apos") {
            out.push_back('\'');
        } else if (!ref.empty() && ref[0] == '#') {
            char digits[16] = {};
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const size_t skip = hex ? 2 : 1;
            std::memcpy(digits, ref.data() + skip, ref.size() - skip);
            const unsigned long value = std::strtoul(digits, nullptr, hex ? 16 : 10);
            appendUtf8(out, static_cast<uint32_t>(value));
        } else {
            out.append(data + i, semi + 1 - i);
        }
        i = semi + 1;
    }
    return out;
}

bool readXml(std::string_view text, XmlTree& tree, size_t maxNodes) {
    tree.nodes.clear();
    tree.attributes.clear();
    tree.decoded.clear();
    size_t tags = 0;
    size_t equals = 0;
    countMarks(text, tags, equals);
    tree.nodes.reserve(std::max<size_t>(1024, std::min(tags + 1, maxNodes)));
    tree.attributes.reserve(std::min<size_t>(equals, 8u << 20));  // beyond that it grows
    tree.nodes.emplace_back();
    tree.nodes[0].name = "#root";
    return scanTags(text, tree, maxNodes) == Scan::Done;
}

std::vector<int32_t> XmlTree::children(int32_t index) const {
    std::vector<int32_t> out;
    if (index < 0) return out;
    for (int32_t c = nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = nodes[static_cast<size_t>(c)].nextSibling) {
        out.push_back(c);
    }
    return out;
}

const std::string_view* xmlAttribute(const XmlTree& tree, int32_t index, std::string_view key) {
    if (index < 0) return nullptr;
    const XmlNode& node = tree.nodes[static_cast<size_t>(index)];
    const XmlAttribute* attributes = tree.attributesOf(node);
    for (uint32_t i = 0; i < node.attributeCount; ++i) {
        if (attributes[i].key == key) return &attributes[i].value;
    }
    return nullptr;
}

int32_t childByName(const XmlTree& tree, int32_t index, std::string_view name) {
    if (index < 0) return -1;
    for (int32_t c = tree.nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree.nodes[static_cast<size_t>(c)].nextSibling) {
        if (tree.nodes[static_cast<size_t>(c)].name == name) return c;
    }
    return -1;
}

int32_t findDescendant(const XmlTree& tree, int32_t index, std::string_view name, int32_t depth) {
    // `depth` is the depth of the children tested here; the root's children are at 0.
    if (index < 0 || depth >= 9) return -1;
    for (int32_t c = tree.nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree.nodes[static_cast<size_t>(c)].nextSibling) {
        if (tree.nodes[static_cast<size_t>(c)].name == name) return c;
        const int32_t found = findDescendant(tree, c, name, depth + 1);
        if (found >= 0) return found;
    }
    return -1;
}

void collectScreens(const XmlTree& tree, int32_t index, std::vector<int32_t>& out, int32_t depth) {
    if (index < 0 || depth >= 13) return;
    for (int32_t c = tree.nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree.nodes[static_cast<size_t>(c)].nextSibling) {
        if (tree.nodes[static_cast<size_t>(c)].name == "Screen") {
            out.push_back(c);
        } else {
            collectScreens(tree, c, out, depth + 1);
        }
    }
}

std::string_view paramView(const XmlTree& tree, int32_t index, std::string_view group,
                           std::string_view param, bool* found) {
    if (found) *found = false;
    if (index < 0) return {};
    for (int32_t c = tree.nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree.nodes[static_cast<size_t>(c)].nextSibling) {
        if (tree.nodes[static_cast<size_t>(c)].name != "Params") continue;
        const std::string_view* groupName = xmlAttribute(tree, c, "name");
        if (!groupName || *groupName != group) continue;
        for (int32_t item = tree.nodes[static_cast<size_t>(c)].firstChild; item >= 0;
             item = tree.nodes[static_cast<size_t>(item)].nextSibling) {
            const std::string_view* name = xmlAttribute(tree, item, "name");
            if (!name || *name != param) continue;
            const std::string_view* value = xmlAttribute(tree, item, "value");
            if (!value) return {};
            if (found) *found = true;
            return *value;
        }
    }
    return {};
}

std::string paramValue(const XmlTree& tree, int32_t index, std::string_view group,
                       std::string_view param, bool* found) {
    return std::string(paramView(tree, index, group, param, found));
}

double readDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    std::string_view number = text.substr(i);
    if (!number.empty() && number[0] == '+') {
        number.remove_prefix(1);
        if (!number.empty() && (number[0] == '-' || number[0] == '+')) return 0.0;
    }
    const std::string_view digits = (!number.empty() && number[0] == '-') ? number.substr(1) : number;
    const bool hex = digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (hex || result.ec == std::errc::result_out_of_range) {
        // Hexadecimal, or beyond the double range: rare; strtod has no decimal-comma issue here.
        return std::strtod(std::string(text).c_str(), nullptr);
    }
    return result.ec == std::errc() ? value : 0.0;
}

std::vector<Point> readPoints(const XmlTree& tree, int32_t index) {
    std::vector<Point> points;
    if (index < 0) return points;
    for (int32_t c = tree.nodes[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree.nodes[static_cast<size_t>(c)].nextSibling) {
        if (tree.nodes[static_cast<size_t>(c)].name != "v") continue;
        const std::string_view* x = xmlAttribute(tree, c, "x");
        const std::string_view* y = xmlAttribute(tree, c, "y");
        if (!x || !y) continue;
        const Point point{readDouble(*x), readDouble(*y)};
        if (std::isfinite(point.x) && std::isfinite(point.y)) points.push_back(point);
    }
    return points;
}

}  // namespace tmz
