/*
 * Builds a flat XML tree over a text that must outlive it. Nodes and attributes are offsets into
 * the text, kept in two vectors sized up front from a quick count of '<' and '=' marks.
 * XmlBuilder::read resets the tree, adds root node 0, and lets scan link each start tag into its
 * parent's child list. Attribute values holding '&' are decoded into one side buffer and flagged
 * with kDecodedValue. Text content, comments, CDATA and declarations are skipped. The free
 * functions query the tree by index, where a negative index stands for no node.
 */
#include "slices/xml.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "slices/slice_set.h"

namespace tmz {

namespace {

// The C library's space test, without its locale.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A tag name ends at '>', '/' or any blank.
inline bool endsName(char c) { return c == '>' || c == '/' || isBlank(c); }

// A key also ends at '=', so "a=1" splits there.
inline bool endsKey(char c) { return c == '=' || c == '>' || c == '/' || isBlank(c); }

constexpr size_t npos = std::string_view::npos;

size_t findByte(const char* data, size_t size, char c, size_t from) {
    // A start past the end gives npos instead of a search beyond the buffer.
    if (from >= size) return npos;
    const void* hit = std::memchr(data + from, c, size - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : npos;
}

// The same for the short distances inside and between tags, where a call costs more than it
// saves; hands over to memchr after a few bytes.
inline size_t findNear(const char* data, size_t size, char c, size_t from) {
    // stop is capped at size; with no hit within 32 bytes, the search resumes at stop.
    const size_t stop = from + 32 < size ? from + 32 : size;
    for (size_t i = from; i < stop; ++i) {
        if (data[i] == c) return i;
    }
    return findByte(data, size, c, stop);
}

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    // The check on at avoids compare throwing out_of_range past the end. A prefix running off the
    // end simply compares unequal.
    return at <= text.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Upper bounds of the nodes (start tags) and of the attributes ('=' before a quote or a blank,
// or any other byte up to ' '), so the vectors are sized once and never grow. Capped, a text
// full of '<' or '=' where no element or attribute can be costs no more than the caps.
// Sixteen bytes at a time where SSE2 is there: a byte-wise loop costs as much as the read.
void countMarks(std::string_view text, size_t& tags, size_t& quoted) {
    const char* s = text.data();
    const size_t n = text.size();
    size_t t = 0;
    size_t q = 0;
    size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // c holds bytes i..i+15 and d the byte after each, i+1..i+16. The loop bound keeps d's load
    // inside the text.
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 17 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const __m128i tag = _mm_andnot_si128(_mm_cmpeq_epi8(d, slash), _mm_cmpeq_epi8(c, lt));
        // min(d, ' ') == d is an unsigned test for d <= ' '.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(d, space), d);
        const __m128i opens = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(d, quote),
                                                        _mm_cmpeq_epi8(d, apostrophe)), low);
        const __m128i value = _mm_and_si128(_mm_cmpeq_epi8(c, equals), opens);
        t += std::bitset<16>(static_cast<unsigned>(_mm_movemask_epi8(tag))).count();
        q += std::bitset<16>(static_cast<unsigned>(_mm_movemask_epi8(value))).count();
    }
#endif
    // The scalar tail applies the same tests from where the vector loop stopped. The last byte has
    // no follower and is never counted.
    for (; i + 1 < n; ++i) {
        const auto d = static_cast<unsigned char>(s[i + 1]);
        t += s[i] == '<' && d != '/';
        q += s[i] == '=' && (d == '"' || d == '\'' || d <= ' ');
    }
    tags = t;
    quoted = q;
}

void appendDecoded(std::string& out, const char* data, size_t size);

}  // namespace

class XmlBuilder {
public:
    static bool read(std::string_view text, XmlTree& tree, size_t maxNodes, size_t maxAttributes);

private:
    static bool scan(std::string_view text, XmlTree& tree, int32_t& current, size_t maxNodes,
                     size_t maxAttributes);
};

bool XmlBuilder::read(std::string_view text, XmlTree& tree, size_t maxNodes,
                      size_t maxAttributes) {
    // Only a view is kept, so the text must stay alive as long as the tree is queried.
    tree.text_ = text;
    tree.nodes_.clear();
    tree.attributes_.clear();
    tree.decoded_.clear();
    // A text of kDecodedValue bytes or more is refused, since its offsets could not be told apart
    // from flagged ones.
    if (text.size() >= kDecodedValue) return false;  // offsets keep one bit for the flag
    size_t tags = 0;
    size_t quoted = 0;
    countMarks(text, tags, quoted);
    // tags + 1 covers the root. The floor of 1024 gives small texts a fixed reserve, and the min
    // with maxNodes bounds large ones.
    tree.nodes_.reserve(std::max<size_t>(1024, std::min(tags + 1, maxNodes)));
    tree.attributes_.reserve(std::min(quoted, maxAttributes));
    // Node 0 is the root that top-level elements hang under; no end tag closes it.
    tree.nodes_.emplace_back();
    int32_t current = 0;
    const bool read = scan(text, tree, current, maxNodes, maxAttributes);
    // Elements still open at the end, after a cut-off text or a failure, hold their last child in
    // nextSibling. Every traversal would read that as a sibling, so the walk from current up
    // through the parents clears it.
    for (int32_t open = current; open >= 0; open = tree.nodes_[static_cast<size_t>(open)].parent) {
        tree.nodes_[static_cast<size_t>(open)].nextSibling = -1;
    }
    return read;
}

// While an element is open its nextSibling is free (a sibling can only follow it once it is
// closed), so it holds the element's last child: no stack, however deep the nesting.
bool XmlBuilder::scan(std::string_view text, XmlTree& tree, int32_t& current, size_t maxNodes,
                      size_t maxAttributes) {
    std::vector<XmlNode>& nodes = tree.nodes_;
    std::vector<XmlAttribute>& attributes = tree.attributes_;
    const char* s = text.data();
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        const size_t lt = findNear(s, n, '<', pos);
        // No further '<', or one at the last byte, ends the text without error.
        if (lt == npos || lt + 1 >= n) return true;
        const size_t start = lt + 1;
        const char first = s[start];

        if (first == '!' && startsWith(text, start, "!--")) {
            // Comments are skipped whole; an unterminated one ends reading with success.
            const size_t end = text.find("-->", start);
            if (end == npos) return true;
            pos = end + 3;
            continue;
        }
        if (first == '?' || first == '!') {
            // CDATA ends at "]]>", and declarations and processing instructions at the first '>';
            // none of them becomes a node.
            const bool cdata = startsWith(text, start, "![CDATA[");
            const size_t end = cdata ? text.find("]]>", start) : findByte(s, n, '>', start);
            if (end == npos) return true;
            pos = end + (cdata ? 3 : 1);
            continue;
        }
        if (first == '/') {
            const size_t end = findByte(s, n, '>', start);
            if (end == npos) return true;
            pos = end + 1;
            // End-tag names are not checked: any end tag closes the current element, and one at
            // the root is ignored.
            if (current != 0) {
                XmlNode& closed = nodes[static_cast<size_t>(current)];
                // The last-child use ends here. The real next sibling is written later, when the
                // parent gets another child.
                closed.nextSibling = -1;
                current = closed.parent;
            }
            continue;
        }

        // A start tag.
        size_t p = start;
        while (p < n && !endsName(s[p])) ++p;
        // A name running to the end of the text means the document is cut off, so the read fails.
        if (p >= n) return false;
        XmlNode node;
        node.nameBegin = static_cast<uint32_t>(start);
        node.nameSize = static_cast<uint32_t>(p - start);
        node.parent = current;
        // Attributes are appended in node order, so a node's attributes run up to the next node's
        // firstAttribute; attributeCount relies on that.
        node.firstAttribute = static_cast<uint32_t>(attributes.size());
        bool empty = false;
        for (;;) {
            while (p < n && isBlank(s[p])) ++p;
            if (p >= n) return false;
            if (s[p] == '>') {
                ++p;
                break;
            }
            // A '/' ends the tag as empty, whatever lies between it and '>'.
            if (s[p] == '/') {
                const size_t end = findByte(s, n, '>', p);
                if (end == npos) return false;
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
            const size_t close = findNear(s, n, quote, p + 1);
            if (close == npos) return false;
            // Going over the cap fails the whole read rather than dropping one attribute.
            if (attributes.size() >= maxAttributes) return false;
            assert(attributes.size() < attributes.capacity());  // the count is an upper bound
            XmlAttribute attribute;
            attribute.keyBegin = static_cast<uint32_t>(keyBegin);
            attribute.keySize = static_cast<uint32_t>(keyEnd - keyBegin);
            attribute.valueBegin = static_cast<uint32_t>(p + 1);
            attribute.valueSize = static_cast<uint32_t>(close - p - 1);
            // Only values holding '&' are copied; the rest stay views into the text.
            if (std::memchr(s + p + 1, '&', close - p - 1)) {
                std::string& decoded = tree.decoded_;
                const size_t at = decoded.size();
                // Decoding never lengthens a value, so the rest of the text bounds all that is
                // still to come: one allocation, never grown.
                if (at == 0) decoded.reserve(n - p);
                appendDecoded(decoded, s + p + 1, close - p - 1);
                // The flag bit marks an offset into decoded_; value masks it off.
                attribute.valueBegin = static_cast<uint32_t>(at) | kDecodedValue;
                attribute.valueSize = static_cast<uint32_t>(decoded.size() - at);
            }
            attributes.push_back(attribute);
            p = close + 1;
        }
        pos = p;

        // Going over maxNodes fails the read, keeping the nodes linked so far.
        if (nodes.size() >= maxNodes) return false;
        assert(nodes.size() < nodes.capacity());
        const auto index = static_cast<int32_t>(nodes.size());
        // The parent's nextSibling holds its current last child. After children 5 and 9 it holds
        // 9, so a new child 12 is written into node 9's nextSibling.
        XmlNode& parent = nodes[static_cast<size_t>(current)];
        if (parent.firstChild >= 0) {
            nodes[static_cast<size_t>(parent.nextSibling)].nextSibling = index;
        } else {
            parent.firstChild = index;
        }
        parent.nextSibling = index;  // its last child, while it is open
        // The links are written before the push, so the parent reference is not used after the
        // vector grows.
        nodes.push_back(node);
        // An empty element is never made current, so it gets no children and needs no end tag.
        if (!empty) current = index;
    }
    return true;
}

namespace {

void appendDecoded(std::string& out, const char* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        // Each run between '&' marks is copied in one append.
        const char* amp = static_cast<const char*>(std::memchr(data + i, '&', size - i));
        const size_t next = amp ? static_cast<size_t>(amp - data) : size;
        out.append(data + i, next - i);
        i = next;
        if (i >= size) break;
        const size_t semi = findByte(data, size, ';', i + 1);
        // An '&' with no ';' within 10 bytes is kept as a literal '&', and decoding resumes right
        // after it.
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
            // ref is at most 9 bytes, so the digits fit the zeroed 16-byte buffer with a
            // terminator left over. strtoul stops at the first non-digit and gives 0 when there is
            // none.
            char digits[16] = {};
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const size_t skip = hex ? 2 : 1;
            std::memcpy(digits, ref.data() + skip, ref.size() - skip);
            const unsigned long value = std::strtoul(digits, nullptr, hex ? 16 : 10);
            appendUtf8(out, static_cast<uint32_t>(value));
        } else {
            // An unknown named reference is copied unchanged, ';' included.
            out.append(data + i, semi + 1 - i);
        }
        i = semi + 1;
    }
}

}  // namespace

std::string decodeXmlValue(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    appendDecoded(out, data, size);
    return out;
}

bool readXml(std::string_view text, XmlTree& tree, size_t maxNodes, size_t maxAttributes) {
    return XmlBuilder::read(text, tree, maxNodes, maxAttributes);
}

std::string_view XmlTree::name(int32_t index) const {
    // The root has no name in the text.
    if (index == 0) return "#root";
    const XmlNode& node = nodes_[static_cast<size_t>(index)];
    return {text_.data() + node.nameBegin, node.nameSize};
}

uint32_t XmlTree::attributeCount(int32_t index) const {
    const auto next = static_cast<size_t>(index) + 1;
    // A node's attributes end where the next node's begin; the last node's end with the attribute
    // vector.
    const size_t end = next < nodes_.size() ? nodes_[next].firstAttribute : attributes_.size();
    return static_cast<uint32_t>(end - nodes_[static_cast<size_t>(index)].firstAttribute);
}

std::string_view XmlTree::key(uint32_t attribute) const {
    const XmlAttribute& a = attributes_[attribute];
    return {text_.data() + a.keyBegin, a.keySize};
}

std::string_view XmlTree::value(uint32_t attribute) const {
    const XmlAttribute& a = attributes_[attribute];
    // Flagged values point into decoded_, others into the text.
    if (a.valueBegin & kDecodedValue) return {decoded_.data() + (a.valueBegin & ~kDecodedValue), a.valueSize};
    return {text_.data() + a.valueBegin, a.valueSize};
}

std::vector<int32_t> XmlTree::children(int32_t index) const {
    std::vector<int32_t> out;
    if (index < 0) return out;
    for (int32_t c = nodes_[static_cast<size_t>(index)].firstChild; c >= 0;
         c = nodes_[static_cast<size_t>(c)].nextSibling) {
        out.push_back(c);
    }
    return out;
}

std::string_view xmlAttribute(const XmlTree& tree, int32_t index, std::string_view key, bool* found) {
    // found tells a missing attribute from one with an empty value. The first attribute with the
    // key wins.
    if (found) *found = false;
    if (index < 0) return {};
    const uint32_t first = tree[static_cast<size_t>(index)].firstAttribute;
    const uint32_t end = first + tree.attributeCount(index);
    for (uint32_t i = first; i < end; ++i) {
        if (tree.key(i) == key) {
            if (found) *found = true;
            return tree.value(i);
        }
    }
    return {};
}

int32_t childByName(const XmlTree& tree, int32_t index, std::string_view name) {
    if (index < 0) return -1;
    for (int32_t c = tree[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree[static_cast<size_t>(c)].nextSibling) {
        if (tree.name(c) == name) return c;
    }
    return -1;
}

int32_t findDescendant(const XmlTree& tree, int32_t index, std::string_view name, int32_t depth) {
    // `depth` is the depth of the children tested here; the root's children are at 0.
    if (index < 0 || depth >= 9) return -1;
    for (int32_t c = tree[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree[static_cast<size_t>(c)].nextSibling) {
        // The search is depth first, so the first match in document order within the depth limit
        // is returned.
        if (tree.name(c) == name) return c;
        const int32_t found = findDescendant(tree, c, name, depth + 1);
        if (found >= 0) return found;
    }
    return -1;
}

void collectScreens(const XmlTree& tree, int32_t index, std::vector<int32_t>& out, int32_t depth) {
    // A Screen is collected but not entered; other elements are searched down to 13 levels.
    if (index < 0 || depth >= 13) return;
    for (int32_t c = tree[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree[static_cast<size_t>(c)].nextSibling) {
        if (tree.name(c) == "Screen") {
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
    for (int32_t c = tree[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree[static_cast<size_t>(c)].nextSibling) {
        if (tree.name(c) != "Params") continue;
        bool named = false;
        // The named checks keep an empty group or param from matching an element that has no name
        // attribute.
        if (xmlAttribute(tree, c, "name", &named) != group || !named) continue;
        for (int32_t item = tree[static_cast<size_t>(c)].firstChild; item >= 0;
             item = tree[static_cast<size_t>(item)].nextSibling) {
            if (xmlAttribute(tree, item, "name", &named) != param || !named) continue;
            // found now reports whether the matching item has a value attribute. The first
            // matching group and item win.
            return xmlAttribute(tree, item, "value", found);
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
    // from_chars reads no "0x" prefix, so hexadecimal text is sent to strtod instead.
    const bool hex = digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (hex || result.ec == std::errc::result_out_of_range) {
        // Hexadecimal, or beyond the double range: rare; strtod has no decimal-comma issue here.
        return std::strtod(std::string(text).c_str(), nullptr);
    }
    // Trailing text is ignored, so "12px" reads as 12; text with no number at all gives 0.
    return result.ec == std::errc() ? value : 0.0;
}

std::vector<Point> readPoints(const XmlTree& tree, int32_t index) {
    std::vector<Point> points;
    if (index < 0) return points;
    for (int32_t c = tree[static_cast<size_t>(index)].firstChild; c >= 0;
         c = tree[static_cast<size_t>(c)].nextSibling) {
        // Only "v" children with both x and y count, and a point with a non-finite coordinate is
        // dropped.
        if (tree.name(c) != "v") continue;
        bool hasX = false;
        bool hasY = false;
        const std::string_view x = xmlAttribute(tree, c, "x", &hasX);
        const std::string_view y = xmlAttribute(tree, c, "y", &hasY);
        if (!hasX || !hasY) continue;
        const Point point{readDouble(x), readDouble(y)};
        if (std::isfinite(point.x) && std::isfinite(point.y)) points.push_back(point);
    }
    return points;
}

}  // namespace tmz
