// A small tolerant XML reader for the host's advanced output files: one flat vector of element
// nodes addressed by index, attributes decoded, character data dropped. Not a validating parser.
//
// Names, keys and values are views into the text (decoded values into the tree's own store),
// and attributes of all nodes share one vector: a 64 MiB setup then costs a few large
// allocations instead of several small ones per node. The text must outlive the tree.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tmz {

struct Point;

struct XmlAttribute {
    std::string_view key;    // as written
    std::string_view value;  // entity and character references decoded
};

struct XmlNode {
    std::string_view name;        // as written, no namespace handling
    int32_t parent = -1;          // -1 for the synthetic root
    int32_t firstChild = -1;      // child elements in document order, linked by nextSibling
    int32_t lastChild = -1;
    int32_t nextSibling = -1;
    uint32_t firstAttribute = 0;  // range in XmlTree::attributes, document order
    uint32_t attributeCount = 0;
};

struct XmlTree {
    XmlTree() = default;
    // The views point into the text and into `decoded`: a copy would share the latter's storage.
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    std::vector<XmlNode> nodes;            // node 0 is the synthetic root "#root"
    std::vector<XmlAttribute> attributes;
    std::deque<std::string> decoded;       // values that held references; stable addresses

    size_t size() const { return nodes.size(); }
    const XmlNode& operator[](size_t index) const { return nodes[index]; }
    const XmlAttribute* attributesOf(const XmlNode& node) const {
        return attributes.data() + node.firstAttribute;
    }
    // Child element indices in document order.
    std::vector<int32_t> children(int32_t index) const;
};

constexpr size_t kXmlMaxNodes = 4000000;  // the synthetic root included

// Builds the tree from `text`, which must stay alive as long as the tree. False only when the
// text cannot be read as a document: a tag cut off by the end of the text, a missing closing
// quote, more than `maxNodes` nodes.
bool readXml(std::string_view text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes);
bool readXml(std::string&& text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes) = delete;
inline bool readXml(const char* text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes) {
    return readXml(std::string_view(text), tree, maxNodes);
}

// Attribute value decoding: the five predefined entities and numeric character references.
std::string decodeXmlValue(const char* data, size_t size);

// First attribute with this key, or null.
const std::string_view* xmlAttribute(const XmlTree& tree, int32_t index, std::string_view key);

// Tree queries; an index of -1 means "none".
int32_t childByName(const XmlTree& tree, int32_t index, std::string_view name);
int32_t findDescendant(const XmlTree& tree, int32_t index, std::string_view name, int32_t depth);
void collectScreens(const XmlTree& tree, int32_t index, std::vector<int32_t>& out, int32_t depth);
std::string paramValue(const XmlTree& tree, int32_t index, std::string_view group,
                       std::string_view param, bool* found = nullptr);
// The same as a view into the tree, without a copy.
std::string_view paramView(const XmlTree& tree, int32_t index, std::string_view group,
                           std::string_view param, bool* found = nullptr);
std::vector<Point> readPoints(const XmlTree& tree, int32_t index);

// C-locale number reading as strtod does it (leading blanks, sign, exponent, inf/nan); text
// that is not a number reads as 0. Independent of the process locale the host may have set.
double readDouble(std::string_view text);

}  // namespace tmz
