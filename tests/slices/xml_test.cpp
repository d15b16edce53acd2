/*
 * Checks the XML reader and the queries built on it. readXml fills an XmlTree of flat nodes linked
 * by parent, firstChild and firstAttribute indices, with node 0 a synthetic #root. The query
 * helpers walk that tree by index. Parameterized cases pin down how the tokenizer handles cut-off
 * or odd markup and how attribute values decode references, and dump() turns a tree into a compact
 * string to compare. The remaining tests cover node and attribute limits, lookups by name,
 * depth-limited searches, parameter groups, point lists and number parsing.
 */
#include "slices/xml.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "slices/slice_set.h"

namespace {

using tmz::XmlTree;

// The tree below the root as text: name{key=value,...}(children...), siblings comma-separated.
std::string dump(const XmlTree& tree, int32_t index) {
    // Recurses only into nodes whose firstChild is set. For example, <a x='1'><b/></a> dumps as
    // a{x=1}(b).
    std::string out;
    const std::vector<int32_t> children = tree.children(index);
    for (size_t i = 0; i < children.size(); ++i) {
        const int32_t child = children[i];
        if (i > 0) out += ",";
        out += tree.name(child);
        const uint32_t count = tree.attributeCount(child);
        if (count > 0) {
            out += "{";
            for (uint32_t k = 0; k < count; ++k) {
                if (k > 0) out += ",";
                // A node's attributes form a contiguous run starting at firstAttribute and
                // attributeCount entries long.
                const uint32_t a = tree[static_cast<size_t>(child)].firstAttribute + k;
                out += std::string(tree.key(a)) + "=" + std::string(tree.value(a));
            }
            out += "}";
        }
        if (tree[static_cast<size_t>(child)].firstChild >= 0) out += "(" + dump(tree, child) + ")";
    }
    return out;
}

std::string attribute(const XmlTree& tree, int32_t index, const char* key) {
    bool found = false;
    // The found flag tells an absent key from a present empty value.
    const std::string_view value = tmz::xmlAttribute(tree, index, key, &found);
    return found ? std::string(value) : std::string("(none)");
}

// A case's description as a test name: words joined by '_', the markup characters spelt out,
// other characters dropped.
std::string caseName(const std::string& what) {
    // gtest parameter names may hold only letters, digits and underscores and must differ from one
    // another, so each description is turned into one. For example, "lone < at the end" becomes
    // lone_lt_at_the_end.
    std::string name;
    for (const char c : what) {
        const char* word = c == '<' ? "lt" : c == '>' ? "gt" : c == '=' ? "eq" : c == '/' ? "slash" : nullptr;
        if (word != nullptr || std::isalnum(static_cast<unsigned char>(c)) == 0) {
            // A run of separators collapses to one underscore, and the word for a markup character
            // brings its own trailing underscore.
            if (!name.empty() && name.back() != '_') name += '_';
            if (word != nullptr) name += std::string(word) + '_';
        } else {
            name += c;
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// ok is the result readXml should return. tree is the expected dump() below #root and is compared
// only when ok is true.
struct TokenCase {
    const char* what;
    std::string text;
    bool ok;
    std::string tree;
};

class Tokenizer : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, BuildsTheTree) {
    const TokenCase& c = GetParam();
    XmlTree tree;
    EXPECT_EQ(tmz::readXml(c.text, tree), c.ok) << c.what;
    if (c.ok) {
        // Even empty text yields the #root node, whose parent is -1.
        ASSERT_GT(tree.size(), 0u);
        EXPECT_EQ(tree.name(0), "#root");
        EXPECT_EQ(tree[0].parent, -1);
        EXPECT_EQ(dump(tree, 0), c.tree) << c.what;
    }
}

// A name, key or value cut off by the end of the text fails the read. An unclosed comment, CDATA
// section or declaration just ends the text, keeping what came before. Unquoted values and keys
// without = are dropped. Any closing tag closes the innermost open element, a stray one at the top
// is ignored, and elements still open at the end stay in the tree.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    testing::Values(
        TokenCase{"empty text", "", true, ""},
        TokenCase{"text without tags", "just words", true, ""},
        TokenCase{"lone < at the end", "<a/><", true, "a"},
        TokenCase{"name runs to the end", "<a/><abc", false, ""},
        TokenCase{"end while skipping blanks", "<a ", false, ""},
        TokenCase{"end inside a key", "<a key", false, ""},
        TokenCase{"= then only blanks", "<a b=   ", false, ""},
        TokenCase{"no closing quote", "<a b=\"x/>", false, ""},
        TokenCase{"/ with no > behind it", "<a/", false, ""},
        TokenCase{"/ then blanks, then >", "<a / ><b/>", true, "a,b"},
        TokenCase{"unclosed comment", "<a/><!-- <b/>", true, "a"},
        TokenCase{"unclosed CDATA", "<a/><![CDATA[ <b/>", true, "a"},
        TokenCase{"unclosed declaration", "<a/><?xml", true, "a"},
        TokenCase{"comment, CDATA, declarations",
                  "<?xml version=\"1.0\"?><!DOCTYPE x><![CDATA[<z/>]]><a>t<!-- <b/> -->t</a>",
                  true, "a"},
        TokenCase{"CDATA holding >", "<a><![CDATA[ > <b/> ]]><c/></a>", true, "a(c)"},
        TokenCase{"unquoted value dropped, later one kept", "<a b=c d=\"e\"/>", true, "a{d=e}"},
        TokenCase{"unquoted value read as the next key", "<a b=c='1'/>", true, "a{c=1}"},
        TokenCase{"key without =", "<a flag x='1'/>", true, "a{x=1}"},
        TokenCase{"blanks around =", "<a b = 'c'/>", true, "a{b=c}"},
        TokenCase{"attributes without a blank between", "<a b='1'c=\"2\"/>", true, "a{b=1,c=2}"},
        TokenCase{"duplicate keys kept", "<a x='1' x='2'/>", true, "a{x=1,x=2}"},
        TokenCase{"quote of the other kind inside", "<a x='\"' y=\"'\"/>", true, "a{x=\",y='}"},
        TokenCase{"> inside a value", "<a x='>'/>", true, "a{x=>}"},
        TokenCase{"self-closing directly after the name", "<a/><b/>", true, "a,b"},
        TokenCase{"closing tag closes whatever is open", "<a><b></zz><c/></a>", true, "a(b,c)"},
        TokenCase{"stray closing tag at the top", "</x><a></a></y><b/>", true, "a,b"},
        TokenCase{"open elements at the end stay", "<a><b><c>", true, "a(b(c))"},
        TokenCase{"names taken as written", "<ns:Screen\tX='1'>", true, "ns:Screen{X=1}"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return caseName(info.param.what); });

struct DecodeCase {
    const char* what;
    std::string value;
    std::string decoded;
};

class ValueDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ValueDecoding, DecodesReferences) {
    const DecodeCase& c = GetParam();
    XmlTree tree;
    // The value is wrapped in a one-element document, so the tree must hold #root and a, with
    // exactly one attribute.
    const std::string text = "<a v=\"" + c.value + "\"/>";
    ASSERT_TRUE(tmz::readXml(text, tree));
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(tree.attributeCount(1), 1u);
    EXPECT_EQ(attribute(tree, 1, "v"), c.decoded) << c.value;
}

// A reference runs from & to the next semicolon. It is replaced only for the five case-sensitive
// names or a # number, decimal or x/X hex, written out as UTF-8; a number with no digits gives
// NUL. Unknown names, names over nine bytes and a missing semicolon leave the text as written. In
// "&&amp;" the name is "&amp", which is unknown, so nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueDecoding,
    testing::Values(DecodeCase{"plain text", "plain", "plain"},
                    DecodeCase{"the five named references", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
                    DecodeCase{"decimal and hex numbers", "&#65;&#x41;&#X41;", "AAA"},
                    DecodeCase{"two byte UTF 8", "&#xE9;", "\xC3\xA9"},
                    DecodeCase{"four byte UTF 8", "&#x1F600;", "\xF0\x9F\x98\x80"},
                    DecodeCase{"decimal without digits is NUL", "&#;", std::string(1, '\0')},
                    DecodeCase{"hex without digits is NUL", "&#x;", std::string(1, '\0')},
                    DecodeCase{"unknown and empty names kept", "&nbsp;&;", "&nbsp;&;"},
                    DecodeCase{"names are case sensitive", "&AMP;", "&AMP;"},
                    DecodeCase{"lone ampersand kept", "a & b", "a & b"},
                    DecodeCase{"name of nine bytes", "&#00000065;", "A"},
                    DecodeCase{"name of ten bytes is a plain ampersand", "&#000000065;", "&#000000065;"},
                    DecodeCase{"ampersand inside the name", "&&amp;", "&&amp;"},  // the name is "&amp"
                    DecodeCase{"no semicolon at the end", "x&amp", "x&amp"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return caseName(info.param.what); });

TEST(XmlReader, NodeLimitCountsTheRoot) {
    XmlTree tree;
    // Limit 4 covers #root plus a, b and c. A fourth element would make five nodes, so that read
    // fails.
    EXPECT_TRUE(tmz::readXml("<a/><b/><c/>", tree, 4));
    EXPECT_EQ(tree.size(), 4u);
    EXPECT_FALSE(tmz::readXml("<a/><b/><c/><d/>", tree, 4));
}

TEST(XmlReader, AttributeLimitCountsAllNodes) {
    XmlTree tree;
    // The limit of 3 is a total across all nodes. dropped=4 is unquoted and never stored, so it
    // does not count, while a fourth quoted attribute, w, fails the read.
    EXPECT_TRUE(tmz::readXml("<a x='1' y='2'/><b z='3' dropped=4/>", tree, 100, 3));
    EXPECT_EQ(tree.attributeTotal(), 3u);
    EXPECT_EQ(attribute(tree, 2, "z"), "3");
    EXPECT_FALSE(tmz::readXml("<a x='1' y='2'/><b z='3' w=\"4\"/>", tree, 100, 3));
}

TEST(XmlReader, ParentsAndChildrenAreIndices) {
    XmlTree tree;
    // Nodes are numbered in document order: root 0, a 1, b 2, c 3, d 4.
    ASSERT_TRUE(tmz::readXml("<a><b/><c><d/></c></a>", tree));
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[1].parent, 0);
    EXPECT_EQ(tree[2].parent, 1);
    EXPECT_EQ(tree[3].parent, 1);
    EXPECT_EQ(tree[4].parent, 3);
    EXPECT_EQ(tree.children(1), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(tree.children(2).empty());
}

TEST(XmlReader, DuplicateAttributesAreKeptAndTheFirstIsFound) {
    XmlTree tree;
    // attributeCount includes the duplicate. Lookup returns the first match and gives the decoded
    // value.
    ASSERT_TRUE(tmz::readXml("<a x='1' x='2' y='&amp;'/>", tree));
    EXPECT_EQ(tree.attributeCount(1), 3u);
    EXPECT_EQ(attribute(tree, 1, "x"), "1");
    EXPECT_EQ(attribute(tree, 1, "y"), "&");
    EXPECT_EQ(attribute(tree, 1, "z"), "(none)");
}

TEST(XmlQueries, ChildByNameTakesTheFirstExactMatch) {
    XmlTree tree;
    ASSERT_TRUE(tmz::readXml("<a><B/><b k='1'/><b k='2'/></a>", tree));
    // Matching is exact and case sensitive, so B is skipped and the first b wins. Both a missing
    // name and a parent index of -1 give -1.
    const int32_t b = tmz::childByName(tree, 1, "b");
    EXPECT_EQ(attribute(tree, b, "k"), "1");
    EXPECT_EQ(tmz::childByName(tree, 1, "c"), -1);
    EXPECT_EQ(tmz::childByName(tree, -1, "b"), -1);
}

// Wraps inner in `levels` <n> elements, so nested("<T/>", 8) puts T nine levels below #root.
std::string nested(const std::string& inner, int levels) {
    std::string text = inner;
    for (int i = 0; i < levels; ++i) text = "<n>" + text + "</n>";
    return text;
}

TEST(XmlQueries, FindDescendantSearchesNineLevels) {
    XmlTree tree;
    const std::string nine = nested("<T/>", 8);  // T is 9 levels below the root
    ASSERT_TRUE(tmz::readXml(nine, tree));
    // Searching from the root at depth 0, T is found at level 9 but not at level 10.
    EXPECT_GE(tmz::findDescendant(tree, 0, "T", 0), 0);
    const std::string ten = nested("<T/>", 9);
    ASSERT_TRUE(tmz::readXml(ten, tree));
    EXPECT_EQ(tmz::findDescendant(tree, 0, "T", 0), -1);
}

TEST(XmlQueries, FindDescendantIsPreOrder) {
    XmlTree tree;
    ASSERT_TRUE(tmz::readXml("<a><b><T k='deep'/></b><T k='shallow'/></a>", tree));
    // The search goes depth first in document order, so the T inside b is met before its later,
    // shallower sibling.
    EXPECT_EQ(attribute(tree, tmz::findDescendant(tree, 0, "T", 0), "k"), "deep");
}

TEST(XmlQueries, CollectScreensStopsAtScreensAndThirteenLevels) {
    XmlTree tree;
    const std::string text = "<a><Screen k='1'><Screen k='inner'/></Screen><b><Screen k='2'/></b></a>" +
                             nested("<Screen k='13'/>", 12) + nested("<Screen k='14'/>", 13);
    ASSERT_TRUE(tmz::readXml(text, tree));
    std::vector<int32_t> screens;
    // Collected nodes are not searched further, so the inner Screen is left out, while the one
    // under b is found. A Screen 13 levels down is collected; one at 14 is not.
    tmz::collectScreens(tree, 0, screens, 0);
    std::vector<std::string> keys;
    for (int32_t s : screens) keys.push_back(attribute(tree, s, "k"));
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "13"}));
}

TEST(XmlQueries, ParamValue) {
    XmlTree nodes;
    ASSERT_TRUE(tmz::readXml(
        "<L>"
        "<Params name='Other'><Param name='Name' value='wrong'/></Params>"
        "<Params><Param name='Name' value='unnamed group'/></Params>"
        "<Params name='Common'><ParamRange x='1' name='Size' value='3'/>"
        "<Param name='Empty'/></Params>"
        "<Params name='Common'><Param name='Name' value='second group'/></Params>"
        "</L>",
        nodes));
    bool found = false;
    // Only Params groups whose name attribute equals the group are searched, every such group in
    // turn, so Name comes from the second Common. ParamRange counts like Param. A Param without a
    // value reports not found, and so does a start index of -1.
    EXPECT_EQ(tmz::paramValue(nodes, 1, "Common", "Size", &found), "3");
    EXPECT_TRUE(found);
    EXPECT_EQ(tmz::paramValue(nodes, 1, "Common", "Name", &found), "second group");
    EXPECT_TRUE(found);
    EXPECT_EQ(tmz::paramValue(nodes, 1, "Common", "Empty", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(tmz::paramValue(nodes, 1, "Common", "Missing", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(tmz::paramValue(nodes, -1, "Common", "Size", &found), "");
    EXPECT_FALSE(found);
}

TEST(XmlQueries, ReadPoints) {
    XmlTree nodes;
    ASSERT_TRUE(tmz::readXml(
        "<r><v x='1.5' y=' -2e1'/><w x='9' y='9'/><v x='3'/><v x='abc' y='+4'/>"
        "<v x='1e999' y='0'/><v x='nan' y='1'/><v y='7' x='0x10'/></r>",
        nodes));
    // Only v children with both x and y are kept, whatever the attribute order. Values parse as
    // strtod does, so abc gives 0, +4 gives 4 and 0x10 gives 16. Points with an infinite or NaN
    // coordinate are dropped.
    const std::vector<tmz::Point> points = tmz::readPoints(nodes, 1);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].x, 1.5);
    EXPECT_DOUBLE_EQ(points[0].y, -20.0);
    EXPECT_DOUBLE_EQ(points[1].x, 0.0);
    EXPECT_DOUBLE_EQ(points[1].y, 4.0);
    EXPECT_DOUBLE_EQ(points[2].x, 16.0);
    EXPECT_DOUBLE_EQ(points[2].y, 7.0);
}

TEST(XmlQueries, ReadDoubleFollowsTheCLibrary) {
    // Like strtod: leading blanks are skipped and trailing text ignored. Text with no number gives
    // 0, underflow gives 0 and overflow gives infinity.
    EXPECT_DOUBLE_EQ(tmz::readDouble("  12.5xyz"), 12.5);
    EXPECT_DOUBLE_EQ(tmz::readDouble("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(tmz::readDouble("+-1"), 0.0);
    EXPECT_DOUBLE_EQ(tmz::readDouble(""), 0.0);
    EXPECT_DOUBLE_EQ(tmz::readDouble("1e-400"), 0.0);
    EXPECT_TRUE(std::isinf(tmz::readDouble("-1e400")));
}

}  // namespace
