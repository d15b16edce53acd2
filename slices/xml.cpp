#include "slices/xml.h"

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

// Position of `needle` at or after `from`, or npos.
size_t findFrom(const std::string& text, const char* needle, size_t from) {
    return text.find(needle, from);
}

size_t findByte(const char* data, size_t size, char c, size_t from) {
    if (from >= size) return std::string::npos;
    const void* hit = std::memchr(data + from, c, size - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : std::string::npos;
}

bool startsWith(const char* data, size_t size, size_t at, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return at <= size && size - at >= n && std::memcmp(data + at, prefix, n) == 0;
}

struct Span {
    size_t keyBegin, keyEnd, valueBegin, valueEnd;
};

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
        if (semi == std::string::npos || semi - i > 10) {
            out.push_back('&');
            ++i;
            continue;
        }
        const char* ref = data + i + 1;
        const size_t len = semi - i - 1;
        auto is = [ref, len](const char* name) {
            return std::strlen(name) == len && std::memcmp(ref, name, len) == 0;
        };
        if (is("amp")) {
            out.push_back('&');
        } else if (is("lt")) {
            out.push_back('<');
        } else if (is("gt")) {
            out.push_back('>');
        } else if (is("quot")) {
            out.push_back('"');
        } else if (is("apos")) {
            out.push_back('\'');
        } else if (len > 0 && ref[0] == '#') {
            char digits[16] = {};
            const bool hex = len > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const size_t skip = hex ? 2 : 1;
            std::memcpy(digits, ref + skip, len - skip);
            const unsigned long value = std::strtoul(digits, nullptr, hex ? 16 : 10);
            appendUtf8(out, static_cast<uint32_t>(value));
        } else {
            out.append(data + i, semi + 1 - i);
        }
        i = semi + 1;
    }
    return out;
}

bool readXml(const std::string& text, XmlNodes& nodes, size_t maxNodes) {
    nodes.clear();
    nodes.reserve(1024);
    nodes.emplace_back();
    nodes[0].name = "#root";
    nodes[0].parent = -1;

    const char* s = text.data();
    const size_t n = text.size();
    std::vector<Span> spans;
    size_t pos = 0;
    int32_t current = 0;
    while (pos < n) {
        const size_t lt = findByte(s, n, '<', pos);
        if (lt == std::string::npos || lt + 1 >= n) return true;
        const size_t start = lt + 1;
        const char first = s[start];

        if (first == '!' && startsWith(s, n, start, "!--")) {
            const size_t end = findFrom(text, "-->", start);
            if (end == std::string::npos) return true;
            pos = end + 3;
            continue;
        }
        if (first == '?' || first == '!') {
            const bool cdata = startsWith(s, n, start, "![CDATA[");
            const size_t end = cdata ? findFrom(text, "]]>", start) : findByte(s, n, '>', start);
            if (end == std::string::npos) return true;
            pos = end + (cdata ? 3 : 1);
            continue;
        }
        if (first == '/') {
            const size_t end = findByte(s, n, '>', start);
            if (end == std::string::npos) return true;
            pos = end + 1;
            if (current != 0) current = nodes[current].parent;
            continue;
        }

        // A start tag.
        size_t p = start;
        while (p < n && !endsName(s[p])) ++p;
        if (p >= n) return false;
        const size_t nameEnd = p;
        spans.clear();
        bool empty = false;
        for (;;) {
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return false;
            if (s[p] == '>') {
                ++p;
                break;
            }
            if (s[p] == '/') {
                const size_t end = findByte(s, n, '>', p);
                if (end == std::string::npos) return false;
                p = end + 1;
                empty = true;
                break;
            }
            const size_t keyBegin = p;
            while (p < n && !endsKey(s[p])) ++p;
            const size_t keyEnd = p;
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return false;
            if (s[p] != '=') continue;  // a key without a value is dropped
            ++p;
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return false;
            const char quote = s[p];
            if (quote != '"' && quote != '\'') continue;  // unquoted: read on from the value
            const size_t close = findByte(s, n, quote, p + 1);
            if (close == std::string::npos) return false;
            spans.push_back({keyBegin, keyEnd, p + 1, close});
            p = close + 1;
        }
        pos = p;

        if (nodes.size() >= maxNodes) return false;
        const auto index = static_cast<int32_t>(nodes.size());
        nodes.emplace_back();
        XmlNode& node = nodes.back();
        node.name.assign(s + start, nameEnd - start);
        node.parent = current;
        if (!spans.empty()) {
            node.attributes.resize(spans.size());
            for (size_t i = 0; i < spans.size(); ++i) {
                const Span& span = spans[i];
                node.attributes[i].key.assign(s + span.keyBegin, span.keyEnd - span.keyBegin);
                node.attributes[i].value =
                    decodeXmlValue(s + span.valueBegin, span.valueEnd - span.valueBegin);
            }
        }
        nodes[current].children.push_back(index);
        if (!empty) current = index;
    }
    return true;
}

const std::string* xmlAttribute(const XmlNode& node, const char* key) {
    for (const XmlAttribute& attribute : node.attributes) {
        if (attribute.key == key) return &attribute.value;
    }
    return nullptr;
}

int32_t childByName(const XmlNodes& nodes, int32_t index, const char* name) {
    if (index < 0) return -1;
    for (int32_t child : nodes[static_cast<size_t>(index)].children) {
        if (nodes[static_cast<size_t>(child)].name == name) return child;
    }
    return -1;
}

int32_t findDescendant(const XmlNodes& nodes, int32_t index, const char* name, int32_t depth) {
    // `depth` is the depth of the children tested here; the root's children are at 0.
    if (index < 0 || depth >= 9) return -1;
    for (int32_t child : nodes[static_cast<size_t>(index)].children) {
        if (nodes[static_cast<size_t>(child)].name == name) return child;
        const int32_t found = findDescendant(nodes, child, name, depth + 1);
        if (found >= 0) return found;
    }
    return -1;
}

void collectScreens(const XmlNodes& nodes, int32_t index, std::vector<int32_t>& out, int32_t depth) {
    if (index < 0 || depth >= 13) return;
    for (int32_t child : nodes[static_cast<size_t>(index)].children) {
        if (nodes[static_cast<size_t>(child)].name == "Screen") {
            out.push_back(child);
        } else {
            collectScreens(nodes, child, out, depth + 1);
        }
    }
}

std::string paramValue(const XmlNodes& nodes, int32_t index, const char* group, const char* param,
                       bool* found) {
    if (found) *found = false;
    if (index < 0) return std::string();
    for (int32_t child : nodes[static_cast<size_t>(index)].children) {
        const XmlNode& params = nodes[static_cast<size_t>(child)];
        if (params.name != "Params") continue;
        const std::string* groupName = xmlAttribute(params, "name");
        if (!groupName || *groupName != group) continue;
        for (int32_t item : params.children) {
            const XmlNode& entry = nodes[static_cast<size_t>(item)];
            const std::string* name = xmlAttribute(entry, "name");
            if (!name || *name != param) continue;
            const std::string* value = xmlAttribute(entry, "value");
            if (!value) return std::string();
            if (found) *found = true;
            return *value;
        }
    }
    return std::string();
}

double readDouble(const char* text) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    const char* number = p;
    if (*p == '+') {
        ++number;
        if (*number == '-' || *number == '+') return 0.0;
    }
    const char* digits = (*number == '-') ? number + 1 : number;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        return std::strtod(text, nullptr);  // hexadecimal: rare, and has no decimal comma issue
    }
    double value = 0.0;
    const auto result = std::from_chars(number, number + std::strlen(number), value);
    if (result.ec == std::errc::result_out_of_range) return std::strtod(text, nullptr);
    if (result.ec != std::errc()) return 0.0;
    return value;
}

std::vector<Point> readPoints(const XmlNodes& nodes, int32_t index) {
    std::vector<Point> points;
    if (index < 0) return points;
    for (int32_t child : nodes[static_cast<size_t>(index)].children) {
        const XmlNode& v = nodes[static_cast<size_t>(child)];
        if (v.name != "v") continue;
        const std::string* x = xmlAttribute(v, "x");
        const std::string* y = xmlAttribute(v, "y");
        if (!x || !y) continue;
        const Point point{readDouble(x->c_str()), readDouble(y->c_str())};
        if (std::isfinite(point.x) && std::isfinite(point.y)) points.push_back(point);
    }
    return points;
}

}  // namespace tmz
