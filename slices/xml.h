// A small tolerant XML reader for the host's advanced output files: one flat vector of element
// nodes addressed by index, attributes decoded, character data dropped. Not a validating parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmz {

struct Point;

struct XmlAttribute {
    std::string key;    // as written
    std::string value;  // entity and character references decoded
};

struct XmlNode {
    std::string name;                     // as written, no namespace handling
    std::vector<XmlAttribute> attributes;  // document order; lookups take the first
    std::vector<int32_t> children;        // child elements in document order
    int32_t parent = -1;                  // -1 for the synthetic root
};

using XmlNodes = std::vector<XmlNode>;

constexpr size_t kXmlMaxNodes = 4000000;  // the synthetic root included

// Builds the tree into `nodes` (node 0 is "#root"). False only when the text cannot be read as a
// document: a tag cut off by the end of the text, a missing closing quote, more than
// `maxNodes` nodes.
bool readXml(const std::string& text, XmlNodes& nodes, size_t maxNodes = kXmlMaxNodes);

// Attribute value decoding: the five predefined entities and numeric character references.
std::string decodeXmlValue(const char* data, size_t size);

// First attribute with this key, or null.
const std::string* xmlAttribute(const XmlNode& node, const char* key);

// Tree queries; an index of -1 means "none".
int32_t childByName(const XmlNodes& nodes, int32_t index, const char* name);
int32_t findDescendant(const XmlNodes& nodes, int32_t index, const char* name, int32_t depth);
void collectScreens(const XmlNodes& nodes, int32_t index, std::vector<int32_t>& out, int32_t depth);
std::string paramValue(const XmlNodes& nodes, int32_t index, const char* group, const char* param,
                       bool* found = nullptr);
std::vector<Point> readPoints(const XmlNodes& nodes, int32_t index);

// C-locale number reading as strtod does it (leading blanks, sign, exponent, inf/nan); text
// that is not a number reads as 0. Independent of the process locale the host may have set.
double readDouble(const char* text);

}  // namespace tmz
