// A small tolerant XML reader for the host's advanced output files: one flat vector of element
// nodes addressed by index, attributes decoded, character data dropped. Not a validating parser.
//
// Nodes and attributes hold byte offsets into the text (decoded values into the tree's own
// store), 24 and 16 bytes each, and the attributes of all nodes share one vector. Each vector is
// allocated once, so with the caps a tree takes at most 96 MB of nodes, 64 MB of attributes and
// the text's size again for decoded values, whatever the text holds.
// The text must outlive the tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmz {

struct Point;

struct XmlNode {
    uint32_t nameBegin = 0;       // the name's bytes in the text, as written
    uint32_t nameSize = 0;
    int32_t parent = -1;          // -1 for the synthetic root
    int32_t firstChild = -1;      // child elements in document order, linked by nextSibling
    int32_t nextSibling = -1;
    uint32_t firstAttribute = 0;  // its attributes run up to the next node's firstAttribute
};

struct XmlAttribute {
    uint32_t keyBegin = 0;
    uint32_t keySize = 0;
    uint32_t valueBegin = 0;  // with kDecodedValue set: in the tree's store of decoded values
    uint32_t valueSize = 0;
};

constexpr uint32_t kDecodedValue = 0x80000000u;

class XmlTree {
public:
    XmlTree() = default;
    // Offsets refer to the text read last, which the tree does not own.
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    size_t size() const { return nodes_.size(); }
    const XmlNode& operator[](size_t index) const { return nodes_[index]; }
    std::string_view name(int32_t index) const;  // "#root" for node 0

    // The node's attributes are attribute(first .. first + count - 1), in document order.
    uint32_t attributeCount(int32_t index) const;
    size_t attributeTotal() const { return attributes_.size(); }
    std::string_view key(uint32_t attribute) const;
    std::string_view value(uint32_t attribute) const;  // references decoded

    // Child element indices in document order.
    std::vector<int32_t> children(int32_t index) const;

private:
    friend class XmlBuilder;
    std::string_view text_;
    std::vector<XmlNode> nodes_;  // node 0 is the synthetic root
    std::vector<XmlAttribute> attributes_;
    std::string decoded_;         // values that held references, back to back
};

constexpr size_t kXmlMaxNodes = 4000000;       // the synthetic root included
constexpr size_t kXmlMaxAttributes = 4000000;  // over all nodes

// Builds the tree from `text`, which must stay alive as long as the tree. False only when the
// text cannot be read as a document: a tag cut off by the end of the text, a missing closing
// quote, more than `maxNodes` nodes or `maxAttributes` attributes, a text of 2 GiB or more.
bool readXml(std::string_view text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes,
             size_t maxAttributes = kXmlMaxAttributes);
bool readXml(std::string&& text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes,
             size_t maxAttributes = kXmlMaxAttributes) = delete;
inline bool readXml(const char* text, XmlTree& tree, size_t maxNodes = kXmlMaxNodes,
                    size_t maxAttributes = kXmlMaxAttributes) {
    return readXml(std::string_view(text), tree, maxNodes, maxAttributes);
}

// Attribute value decoding: the five predefined entities and numeric character references.
std::string decodeXmlValue(const char* data, size_t size);

// First attribute with this key; `found` (when given) tells whether there is one.
std::string_view xmlAttribute(const XmlTree& tree, int32_t index, std::string_view key,
                              bool* found = nullptr);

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
